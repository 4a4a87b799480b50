#!/usr/bin/env bash
# Installs, only when missing, the Debian packages that building, testing and benchmarking need.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ccache ninja-build
  libluajit2-5.1-dev lua-socket-dev
  zlib1g-dev liblzma-dev libzip-dev libcurl4-openssl-dev ca-certificates
  libpng-dev libjpeg62-turbo-dev  # pictures from outside
  libstb-dev libimgui-dev libsdl2-dev libfreetype-dev libastcenc-dev fonts-wqy-microhei
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  nginx zip unzip xz-utils liblz4-dev python3 openssl curl xvfb xauth lua-check time
  python3-locust procps  # bot farms on Locust, and pgrep for their tests
  luajit2 hyperfine  # the stock interpreter and the timer of bench/process_bench.sh
  lua-busted lua-lpeg lua-penlight lua-say  # `luahost test` runs busted; the require tests load real libraries
  clang libclang-rt-dev
  nlohmann-json3-dev nodejs  # the debugger's messages; its tests' client runs on Node (npm installs it)
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "deps: installing ${missing[*]}" >&2
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
