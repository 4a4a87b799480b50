-- Script objects behind LuaBehaviour components. attach() adds the component; the host calls the
-- global bind() while AddComponent runs, and bind hands the component the object waiting for it,
-- whose on* methods become the component's callbacks (each called with the object).
local M = {}

local moments = { "onStart", "onEnable", "onDisable", "onUpdate", "onLateUpdate", "onFixedUpdate", "onDestroy" }
local pending

function M.attach(sceneObject, object)
  pending = object
  local ok, component = pcall(sceneObject.AddComponent, sceneObject, LuaBehaviour)
  pending = nil
  if not ok then error(component, 2) end
  return component
end

function M.bind(component)
  local object = pending
  if not object then return end  -- a component set up by someone else
  pending = nil
  component.component = object
  for _, name in ipairs(moments) do
    if object[name] then component[name] = object[name] end
  end
end

return M
