-- The tour's script objects behind LuaBehaviour components: attach() binds an object's on*
-- methods, which the host then calls frame after frame.
local behaviours = require "tour.behaviours"

describe("tour.behaviours", function()
  -- The host calls the global bind while AddComponent runs; a spec's own globals stay in its file.
  setup(function() _G.bind = behaviours.bind end)
  teardown(function() _G.bind = nil end)

  it("calls onStart once, then onUpdate every frame", function()
    local calls = { start = 0, update = 0 }
    local object = Engine.SceneObject.New("SpecBehaviour")
    behaviours.attach(object, {
      onStart = function() calls.start = calls.start + 1 end,
      onUpdate = function() calls.update = calls.update + 1 end,
    })
    Test.frames(10)
    assert.are.equal(1, calls.start)
    assert.are.equal(10, calls.update)
    Engine.SceneObject.Destroy(object)
  end)

  it("leaves a component it was not asked for alone", function()
    local object = Engine.SceneObject.New("Plain")
    local component = object:AddComponent(LuaBehaviour)
    assert.is_nil(component.component)
    Engine.SceneObject.Destroy(object)
  end)
end)
