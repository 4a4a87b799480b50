-- Timing helpers for the script benchmarks: each pair of cases runs interleaved, and the ratio of
-- their medians is printed the way the native benchmarks print theirs.
local Bench = {}

local function now() return Engine.Time.realtimeSinceStartup end
Bench.now = now

local function median(xs)
  table.sort(xs)
  local n = #xs
  if n % 2 == 1 then return xs[(n + 1) / 2] end
  return (xs[n / 2] + xs[n / 2 + 1]) / 2
end
Bench.median = median

local function seconds(t)
  if t < 1e-3 then return string.format("%.3f us", t * 1e6) end
  return string.format("%.3f ms", t * 1e3)
end
Bench.seconds = seconds

-- For cases that run a native helper: s quoted for the shell, the first line a command prints, and
-- a helper program by name, from the build directory that script_bench.sh names in the data directory.
local function quoted(s) return "'" .. s:gsub("'", "'\\''") .. "'" end
Bench.quoted = quoted

function Bench.firstLine(command)
  local h = assert(io.popen(command))
  local line = h:read("*l")
  h:close()
  return line
end

function Bench.tool(name)
  local h = assert(io.open(Engine.Application.persistentDataPath .. "/build"))
  local build = h:read("*l")
  h:close()
  return quoted(build .. "/bench/" .. name)
end

local function report(system, reference, ts, tr)
  local ms, mr = median(ts), median(tr)
  print(string.format("%s median: %s", system, seconds(ms)))
  print(string.format("%s median: %s", reference, seconds(mr)))
  print(string.format("ratio %s/%s median: %.3f", system, reference, ms / mr))
  return ms / mr
end
Bench.report = report

-- Times c.system and c.reference (c.reps times each, alternating) and prints their ratio. Each is
-- given the value of its setup function (c.setupSystem, c.setupReference), made outside the timing.
function Bench.compare(c)
  local ts, tr = {}, {}
  local function timed(f, setup)
    local v = setup and setup() or nil
    collectgarbage()
    local t0 = now()
    f(v)
    return now() - t0
  end
  for i = 1, c.reps or 7 do
    ts[i] = timed(c.system, c.setupSystem)
    tr[i] = timed(c.reference, c.setupReference)
  end
  return report(c.names[1], c.names[2], ts, tr)
end

return Bench
