#!/usr/bin/env bash
# Runs each script benchmark (bench/script/*.lua but Bench.lua) as the start script of a game that the
# player boots in its real scene, frames back to back; each prints its medians and ratios.
set -euo pipefail
build=${1:-build}
shift || true
here=$(cd "$(dirname "$0")" && pwd)
player=$(cd "$build" && pwd)/luahost
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for case in "$here"/script/*.lua; do
  name=$(basename "$case" .lua)
  [ "$name" = Bench ] && continue
  if [ $# -gt 0 ] && [[ " $* " != *" $name "* ]]; then continue; fi
  echo "== script/$name"
  game=$work/$name
  mkdir -p "$game/assets/src/Lua"
  cp "$here/script/Bench.lua" "$game/assets/src/Lua/Bench.lua"
  cp "$case" "$game/assets/src/Lua/Main.lua"
  # A case that needs a native helper finds it under the build directory named here.
  mkdir -p "$game/data"
  echo "$(cd "$build" && pwd)" >"$game/data/build"
  "$player" pack --assets "$game/assets" -o "$game/game.apk" >/dev/null
  if ! timeout 900 "$player" run --package "$game/game.apk" --data "$game/data" --fps 0 \
      >"$game/log" 2>"$game/stderr"; then
    cat "$game/stderr" >&2
    status=1
  fi
  sed -n "s/^[IWEX] //p" "$game/log" | grep -E "median|rror|bench:" || status=1
done
exit $status
