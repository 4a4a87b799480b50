#!/usr/bin/env bash
# A 1280x720 screenshot against Python's zlib at level 6 compressing the same pixels: the player
# draws a screen of forty texts and writes it (--screenshot), build/bench/png_encode encodes those
# pixels the way the player does, and python3 times zlib.compress(pixels, 6); rounds interleave the
# two, one encode each after a warm-up; the medians, the median of the rounds' ratios and the sizes.
#   bench/screenshot_bench.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
build=${1:-build}
rounds=${2:-15}
player=$(cd "$build" && pwd)/luahost
encode=$(cd "$build" && pwd)/bench/png_encode
[ -x "$encode" ] || { echo "screenshot_bench: build the png_encode target first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/game/assets/src/Lua"
printf 'v' >"$work/game/assets/cfg"
cat >"$work/game/assets/src/Lua/Main.lua" <<'LUA'
function Main()
  for i = 1, 40 do
    local o = Engine.SceneObject.New("t" .. i)
    o.parent = Engine.SceneObject.Find("Canvas")
    local t = o:AddComponent(Engine.UI.Text)
    t.text = "Line " .. i .. ": the quick brown fox jumps over the lazy dog 0123456789"
    t.fontSize = 14 + i % 10
    t.rect = Engine.Rect.New((i * 37) % 900, i * 17, 400, 30)
    t.color = Engine.Color.New((i % 5) / 5, (i % 3) / 3, 1 - (i % 7) / 7, 1)
  end
end
LUA
"$player" run --dir "$work/game" --data "$work/data" --frames 6 --fps 0 --fixed-clock --size 1280x720 \
  --screenshot "5:$work/shot.png" >/dev/null 2>&1
"$encode" "$work/shot.png" "$work/pixels.raw" >/dev/null
for i in $(seq "$rounds"); do
  "$encode" "$work/shot.png" >>"$work/ours"
  python3 - "$work/pixels.raw" >>"$work/zlib" <<'PY'
import sys, time, zlib
data = open(sys.argv[1], "rb").read()
zlib.compress(data, 6)  # warm-up, as the other side has
start = time.perf_counter()
out = zlib.compress(data, 6)
print(f"{(time.perf_counter() - start) * 1000:.3f} {len(out)}")
PY
done
python3 - "$work/ours" "$work/zlib" <<'PY'
import statistics, sys
ours = [tuple(map(float, l.split())) for l in open(sys.argv[1])]
ref = [tuple(map(float, l.split())) for l in open(sys.argv[2])]
ratio = statistics.median(a[0] / b[0] for a, b in zip(ours, ref))
print(f"1280x720 screenshot: luahost {statistics.median(a[0] for a in ours):.2f} ms ({int(ours[0][1])} bytes), "
      f"Python zlib level 6 {statistics.median(b[0] for b in ref):.2f} ms ({int(ref[0][1])} bytes); "
      f"ratio {ratio:.2f} (median of {len(ours)} rounds' ratios; goal <= 1.5), size ratio {ours[0][1] / ref[0][1]:.2f}")
PY
