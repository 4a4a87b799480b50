#!/usr/bin/env bash
# A frame of 10,000 onUpdate behaviours with --debug and a client attached (no breakpoint), against
# the same without --debug, in paired runs of the player; and, to show what a line hook costs, the
# same with one breakpoint set on a line that never runs. Prints the medians and the ratios.
set -euo pipefail
build=${1:-build}
pairs=${2:-5}
here=$(cd "$(dirname "$0")" && pwd)
player=$(cd "$build" && pwd)/luahost
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/game/assets/src/Lua"
cp "$here/debug/frame.lua" "$work/game/assets/src/Lua/Main.lua"
echo bench >"$work/game/assets/cfg"
"$player" pack --assets "$work/game/assets" -o "$work/game.apk" >/dev/null
never=$(grep -n "local function never" "$here/debug/frame.lua" | cut -d: -f1)
port=$((20000 + RANDOM % 20000))

run() {  # run VARIANT: prints the frame median in seconds
  local extra=()
  case $1 in
    plain) ;;
    attached | hooked) extra=(--debug "127.0.0.1:$port" --debug-wait) ;;
  esac
  if [ "$1" = plain ]; then
    "$player" run --package "$work/game.apk" --data "$work/data" --fps 0 >"$work/log" 2>/dev/null
  else
    "$player" run --package "$work/game.apk" --data "$work/data" --fps 0 "${extra[@]}" >"$work/log" 2>/dev/null &
    local pid=$!
    python3 "$here/debug/attach.py" "$port" "$([ "$1" = hooked ] && echo "$((never + 1))" || echo 0)"
    wait "$pid"
    port=$((port + 1))
  fi
  sed -n 's/^I frame median: //p' "$work/log"
}

declare -A all
for ((i = 0; i < pairs; i++)); do
  for v in plain attached hooked; do all[$v]+="$(run $v) "; done
done
median() { tr ' ' '\n' | grep . | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
p=$(echo "${all[plain]}" | median)
a=$(echo "${all[attached]}" | median)
h=$(echo "${all[hooked]}" | median)
echo "FrameOf10kOnUpdate without --debug:                  median ${p}s ($pairs runs)"
echo "FrameOf10kOnUpdate --debug, client attached:         median ${a}s, ratio $(awk "BEGIN{printf \"%.2f\", $a/$p}")x (goal <= 3x)"
echo "FrameOf10kOnUpdate --debug, one breakpoint (hooked): median ${h}s, ratio $(awk "BEGIN{printf \"%.2f\", $h/$p}")x"
