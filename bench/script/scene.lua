-- The scene at game scale, measured from a script in the player's real scene (its canvas and UI
-- event system present): destroying many objects (with their behaviours, against tables), frames of
-- many behaviours, making behaviours and setting their callback fields. Frames run back to back; a frame's time is the time between two
-- calls of a driver behaviour's onUpdate.
local Bench = require "Bench"
local now, median, report = Bench.now, Bench.median, Bench.report
local SceneObject = Engine.SceneObject

local nextFrame = coroutine.yield

local function objects(n, prefix)
  local list = {}
  for i = 1, n do list[i] = SceneObject.New(prefix .. i) end
  return list
end

local function setActive(list, active)
  for i = 1, #list do list[i]:SetActive(active) end
end

local function destroyAll(list)
  for i = 1, #list do SceneObject.Destroy(list[i]) end
end

-- Per object, destroying n objects: the Destroy calls and the end of the frame that destroys them.
local function destroyTime(n)
  local list = objects(n, "d")
  nextFrame()
  collectgarbage()
  local t0 = now()
  destroyAll(list)
  nextFrame()
  return (now() - t0) / n
end

-- The median time of `count` frames.
local function frames(count)
  local times = {}
  local last = now()
  for i = 1, count do
    nextFrame()
    local t = now()
    times[i] = t - last
    last = t
  end
  return median(times)
end

local function tick(t) t.n = t.n + 1 end

local M = 100000
local function makeBehaviours()
  local list = {}
  for i = 1, M do
    local o = SceneObject.New("m")
    o:AddComponent(LuaBehaviour)
    list[i] = o
  end
  return list
end

local tableMeta = {__index = {}}
local function makeTables()
  local list = {}
  for i = 1, M do
    local o = setmetatable({name = "m"}, tableMeta)
    o.component = setmetatable({}, tableMeta)
    list[i] = o
  end
  return list
end

-- Making behaviours against making tables with a metatable, interleaved, each from a collected
-- heap. The behaviours are destroyed and dropped before the tables are made, so that neither side's
-- loop runs over the other's objects: a larger heap would put off the collector.
local function compareMaking(system, reference)
  local made
  Bench.compare{names = {system, reference}, reps = 5,
    system = function() made = makeBehaviours() end,
    setupReference = function()
      destroyAll(made)
      made = nil
      nextFrame()
    end,
    reference = makeTables}
end

-- Destroying objects with a behaviour each, step by step (the Destroy calls, the frame's end that
-- destroys them, the collection that frees their boxes), against dropping as many tables with a child
-- table each and collecting them; interleaved, each from a collected heap.
local function compareDestroying(reps)
  local steps = {calls = {}, frameEnd = {}, collect = {}}
  local totals, references = {}, {}
  for rep = 1, reps do
    local list = makeBehaviours()
    nextFrame()
    collectgarbage()
    local t0 = now()
    destroyAll(list)
    local t1 = now()
    nextFrame()
    local t2 = now()
    list = nil
    collectgarbage()
    local t3 = now()
    steps.calls[rep], steps.frameEnd[rep], steps.collect[rep] = t1 - t0, t2 - t1, t3 - t2
    totals[rep] = t3 - t0
    local tables = makeTables()
    collectgarbage()
    local r0 = now()
    tables = nil
    collectgarbage()
    references[rep] = now() - r0
  end
  for _, step in ipairs({"calls", "frameEnd", "collect"}) do
    print(string.format("Destroy100kBehaviours step %s median: %s", step, Bench.seconds(median(steps[step]))))
  end
  report("Destroy100kBehaviours", "Drop100kTablesWithChildAndCollect", totals, references)
end

local function run()
  compareDestroying(9)
  local d5, d40 = {}, {}
  for i = 1, 9 do
    d5[i] = destroyTime(5000)
    d40[i] = destroyTime(40000)
  end
  report("Destroy40kPerObject", "Destroy5kPerObject", d40, d5)
  -- Making them first in the scene as the player starts it, and below beside the 30,000 objects of
  -- the frame groups, which every collection walks as well.
  compareMaking("New+AddComponent100kEmptyScene", "TablesWithMetatable100kEmptyScene")

  -- Three groups of 10,000; one group is active at a time.
  local N = 10000
  local groups = {}
  for _, name in ipairs({"plain", "idle", "update"}) do
    local list = objects(N, name)
    if name ~= "plain" then
      for i = 1, N do
        local b = list[i]:AddComponent(LuaBehaviour)
        if name == "update" then
          b.component = {n = 0}
          b.onUpdate = tick
        end
      end
    end
    setActive(list, false)
    groups[name] = list
  end
  local times = {plain = {}, idle = {}, update = {}}
  for rep = 1, 7 do
    for _, name in ipairs({"plain", "idle", "update"}) do
      setActive(groups[name], true)
      for _ = 1, 3 do nextFrame() end
      times[name][rep] = frames(25)
      setActive(groups[name], false)
    end
  end
  report("FrameOf10kIdleBehaviours", "FrameOf10kPlainObjects", times.idle, times.plain)
  -- A plain frame walks no script, so a ratio to it says nothing; the update frame against 10,000
  -- raw lua_pcalls from the host is bench/behaviour_bench's figure.
  print("FrameOf10kUpdateBehaviours median: " .. Bench.seconds(median(times.update)))
  -- The calls alone, for reading the figure: the same 10,000 calls from a Lua loop.
  local tables = {}
  for i = 1, N do tables[i] = {n = 0} end
  local calls = {}
  for rep = 1, 7 do
    local t0 = now()
    for i = 1, N do tick(tables[i]) end
    calls[rep] = now() - t0
  end
  print("10kLuaCalls median: " .. Bench.seconds(median(calls)))

  compareMaking("New+AddComponent100k", "TablesWithMetatable100k")

  -- Setting and reading a callback field against a field held by a registry reference.
  local b = SceneObject.New("fields"):AddComponent(LuaBehaviour)
  local K = 200000
  local table0 = {}
  Bench.compare{names = {"SetCallbackField", "SetRegistryRefField"}, reps = 7,
    system = function() for _ = 1, K do b.onUpdate = tick end end,
    reference = function() for _ = 1, K do b.component = table0 end end}
  Bench.compare{names = {"ReadCallbackField", "ReadRegistryRefField"}, reps = 7,
    system = function() local x; for _ = 1, K do x = b.onUpdate end; return x end,
    reference = function() local x; for _ = 1, K do x = b.component end; return x end}
  Engine.Application.Quit()
end

function Main()
  local step = coroutine.wrap(function()
    local ok, err = pcall(run)
    if not ok then Engine.Log.Error("scene bench: " .. tostring(err)) Engine.Application.Quit() end
    while true do nextFrame() end
  end)
  local driver = SceneObject.New("driver"):AddComponent(LuaBehaviour)
  driver.component = {}
  driver.onUpdate = function() step() end
end
