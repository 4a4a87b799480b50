#!/usr/bin/env bash
# The team's loop, timed through the player:
#  - a frame of 10,000 onUpdate (each adds to a field) against stock LuaJIT pcalling 10,000 closures
#    a frame, and the same frame with --profile against it without (runs interleaved, the medians
#    of each run's median frame time, and their ratios);
#  - reload of one changed module in a game of 2,000 modules against restarting it (loop_reload.py).
set -euo pipefail
build=${1:-build}
runs=${RUNS:-5}
here=$(cd "$(dirname "$0")" && pwd)
player=$(cd "$build" && pwd)/luahost
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/game/assets/src/Lua"
echo v >"$work/game/assets/cfg"
cp "$here/loop/frames.lua" "$work/game/assets/src/Lua/Main.lua"

frame() {  # the run's median frame time in ms
  "$player" run --dir "$work/game" --data "$work/data" --fps 0 "$@" 2>/dev/null | sed -n 's/^I frame median \([0-9.]*\) ms$/\1/p'
}
stock() { luajit "$here/loop/stock_frames.lua" | sed -n 's/^frame median \([0-9.]*\) ms$/\1/p'; }
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
plain=() profiled=() stocks=()
for ((i = 0; i < runs; i++)); do
  plain+=("$(frame)")
  profiled+=("$(frame --profile "$work/p.json")")
  stocks+=("$(stock)")
done
p=$(printf '%s\n' "${plain[@]}" | median)
q=$(printf '%s\n' "${profiled[@]}" | median)
s=$(printf '%s\n' "${stocks[@]}" | median)
echo "== a frame of 10,000 onUpdate, $runs runs each"
echo "luahost:                median $p ms   (runs: ${plain[*]})"
echo "luahost with --profile: median $q ms   (runs: ${profiled[*]})"
echo "stock LuaJIT, pcalls:   median $s ms   (runs: ${stocks[*]})"
awk -v p="$p" -v s="$s" 'BEGIN {printf "per call: luahost %.2f ns, stock %.2f ns, ratio %.3fx (goal <= 2x)\n", p * 100, s * 100, p / s}'
awk -v p="$p" -v q="$q" 'BEGIN {printf "ratio with/without --profile: %.3fx (goal <= 1.3x)\n", q / p}'
echo "profile of the last run: $(stat -c %s "$work/p.json") bytes"

python3 "$here/loop_reload.py" "$player"
