#!/usr/bin/env bash
# The first wave of a scene in a fresh process: a game whose Main makes 100,000 objects with a
# LuaBehaviour each, against the same game making 100,000 tables with a metatable (and a child table
# with one, as each object has its behaviour), each in a player process of its own, in turns (one of
# each per round). The script times its loop and reads its page faults from /proc/self/stat; this
# prints the medians and the median of the rounds' ratios.
#   bench/first_wave_bench.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
build=${1:-build}
rounds=${2:-15}
player=$(cd "$build" && pwd)/luahost
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/game/assets/src/Lua"
cat > "$work/game/assets/src/Lua/Main.lua" <<'LUA'
local function faults()
  local f = assert(io.open("/proc/self/stat"))
  local stat = f:read("*a")
  f:close()
  return tonumber(stat:match("^.*%) %S+ %S+ %S+ %S+ %S+ %S+ %S+ (%d+)"))  -- minflt
end
local N = 100000
function Main()
  local SceneObject, now = Engine.SceneObject, function() return Engine.Time.realtimeSinceStartup end
  local list, meta = {}, {__index = {}}
  collectgarbage()
  local f0, t0 = faults(), now()
  if arg[1] == "objects" then
    for i = 1, N do
      local o = SceneObject.New("m")
      o:AddComponent(LuaBehaviour)
      list[i] = o
    end
  else
    for i = 1, N do
      local o = setmetatable({name = "m"}, meta)
      o.component = setmetatable({}, meta)
      list[i] = o
    end
  end
  print(string.format("wave %s %.6f %d", arg[1], now() - t0, faults() - f0))
  Engine.Application.Quit()
end
LUA
wave() { "$player" run --dir "$work/game" --data "$work/data" --fps 0 --log-level info -- "$1" 2>/dev/null | sed -n "s/^I wave $1 //p"; }
wave objects >/dev/null  # warm-up: the player's files in the page cache
for i in $(seq "$rounds"); do
  echo "$(wave objects) $(wave tables)"
done > "$work/rounds"
python3 - "$work/rounds" <<'PY'
import statistics, sys
rows = [list(map(float, line.split())) for line in open(sys.argv[1]) if line.strip()]
s, sf, r, rf = (statistics.median(col) for col in zip(*rows))
ratio = statistics.median(a / b for a, _, b, _ in rows)
print(f"New+AddComponent100kFirstWave median: {s*1000:.2f} ms, {sf:.0f} page faults")
print(f"TablesWithMetatable100kFirstWave median: {r*1000:.2f} ms, {rf:.0f} page faults")
print(f"ratio New+AddComponent100kFirstWave/TablesWithMetatable100kFirstWave median: {ratio:.2f} "
      f"(median of {len(rows)} rounds' ratios; goal <= 2.5)")
PY
