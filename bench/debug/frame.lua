-- A frame of 10,000 behaviours whose onUpdate is a Lua function, timed from a driver behaviour's
-- onUpdate (frames back to back); prints the median of 60 frames after 10 to warm up.
local N, WARM, FRAMES = 10000, 10, 60
local function tick(t) t.n = t.n + 1 end
local function never() return 0 end  -- a breakpoint here is set and never hit

local times, last, frame = {}, nil, 0
function Main()
  for i = 1, N do
    local b = Engine.SceneObject.New("u" .. i):AddComponent(LuaBehaviour)
    b.component = {n = 0}
    b.onUpdate = tick
  end
  local driver = Engine.SceneObject.New("driver"):AddComponent(LuaBehaviour)
  driver.component = {}
  driver.onUpdate = function()
    local t = Engine.Time.realtimeSinceStartup
    frame = frame + 1
    if last and frame > WARM then times[#times + 1] = t - last end
    last = t
    if #times == FRAMES then
      table.sort(times)
      print(string.format("frame median: %.6f", times[math.floor(FRAMES / 2) + 1] or times[#times]))
      Engine.Application.Quit()
    end
  end
  never()
end
