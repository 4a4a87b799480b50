local index, tables, replacedAt = ...
replacedAt = require("ffi").cast("const uint32_t*", replacedAt)
return function(o, k)
  if k == "list" then
    local t = tables[o]
    if t ~= nil and t[3] == replacedAt[0] then return t[2] end
  end
  return index(o, k)
end
