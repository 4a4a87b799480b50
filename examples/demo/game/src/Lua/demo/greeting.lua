local M = {}

function M.text()
  local level = require "levels.level001"
  return "demo: hello from Lua, first level '" .. level.name .. "' at frame " .. tostring(Engine.Time.frameCount)
end

return M
