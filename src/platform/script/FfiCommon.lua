local ffi, release, ct, fields, mt, init = ...
local free = ffi.cast("void (*)(void*)", release)
local cast, voidp, istype = ffi.cast, ffi.typeof("void*"), ffi.istype
mt.__gc = function(o)
  local f = cast(fields, o)
  local owner = f.owner
  if owner ~= nil then
    f.owner = nil
    free(owner)
  end
end
ffi.metatype(ct, mt)
local objects = setmetatable({}, {__mode = "v"})
local function wrap(identity, owner, pointer, number, fresh)
  if not fresh then
    local o = objects[identity]
    if o ~= nil and cast(fields, o).owner ~= nil then return o, false end
  end
  local o = ct()
  init(o, pointer, number)
  if not fresh then objects[identity] = o end
  cast(fields, o).owner = cast(voidp, owner)
  return o, true
end
local function ours(v) return istype(ct, v) end
return wrap, ours, objects
