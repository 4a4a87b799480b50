#!/usr/bin/env bash
# Peak memory of an archive-mode first start (the player unpacks assets/lua.zip into its data
# directory) with a 20,000-entry archive against the same run with a 1,000-entry one: whole player
# processes, the median of three runs each. Prints the peaks and their ratio.
set -euo pipefail
build=${1:-build}
player=$(cd "$build" && pwd)/luahost
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
payload=$(head -c 1500 /dev/urandom | base64 -w0)
declare -A peak
for n in 1000 20000; do
  mkdir -p "$work/lua$n/src/Lua/levels" "$work/assets$n"
  echo 'function Main() Engine.Application.Quit() end' >"$work/lua$n/src/Lua/Main.lua"
  for i in $(seq 1 $n); do printf 'return "%s%d"\n' "$payload" "$i" >"$work/lua$n/src/Lua/levels/l$i.lua"; done
  echo "v$n" >"$work/assets$n/version.txt"
  "$player" pack --assets "$work/assets$n" --lua "$work/lua$n" -o "$work/g$n.apk" >/dev/null
  runs=()
  for _ in 1 2 3; do
    rm -rf "$work/data$n"
    /usr/bin/time -f "%M" -o "$work/rss" "$player" run --package "$work/g$n.apk" --data "$work/data$n" --has-zip \
      --fps 0 --frames 5000 >/dev/null 2>&1
    runs+=("$(cat "$work/rss")")
  done
  peak[$n]=$(printf '%s\n' "${runs[@]}" | sort -n | sed -n 2p)
  echo "ArchiveFirstStart_${n} peak RSS median: ${peak[$n]} KiB"
done
awk -v a="${peak[20000]}" -v b="${peak[1000]}" 'BEGIN { printf "ratio ArchiveFirstStart_20000/ArchiveFirstStart_1000 median: %.3f\n", a / b }'
