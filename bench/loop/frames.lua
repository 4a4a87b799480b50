-- A frame of 10,000 components, each with an onUpdate of its own; after the warm-up frames, the
-- median time between one frame's start and the next (frames back to back) is printed.
local COMPONENTS, WARM, MEASURED = 10000, 30, 200
local starts = {}
local counter = 0
function Main()
  local clock = Engine.SceneObject.New("clock"):AddComponent(LuaBehaviour)
  clock.component = {}
  clock.onUpdate = function()
    starts[#starts + 1] = Engine.Time.realtimeSinceStartup
    if #starts < WARM + MEASURED + 1 then return end
    local gaps = {}
    for i = WARM + 1, #starts - 1 do gaps[#gaps + 1] = starts[i + 1] - starts[i] end
    table.sort(gaps)
    print(string.format("frame median %.4f ms", gaps[math.floor(#gaps / 2) + 1] * 1e3))
    Engine.Application.Quit()
  end
  for i = 1, COMPONENTS do
    local b = Engine.SceneObject.New("c" .. i):AddComponent(LuaBehaviour)
    b.component = {n = 0}
    b.onUpdate = function(self) self.n = self.n + 1 end
  end
end
