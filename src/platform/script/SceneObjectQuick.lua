local ffi, handled, quick, makeBoxes, objectMeta, getmetatable, SceneObject, methods, objectType, newObject,
      globals, destroyObject = ...
local cast, type, rawset = ffi.cast, type, rawset
newObject = cast("uint32_t (*)(void*, const char*, size_t)", newObject)
destroyObject = cast("uint32_t (*)(void*)", destroyObject)

local function newPool(kind) return {n = 0, kind = kind} end  -- boxes made ahead for one type
local function take(pool)
  local n = pool.n
  if n == 0 then
    n = makeBoxes(pool, pool.kind)
    if n == 0 then return nil end  -- no class for the type: the members say so
  end
  local box = pool[n]
  pool[n] = nil
  pool.n = n - 1
  return box
end
local function giveBack(pool, box)
  local n = pool.n + 1
  pool.n = n
  pool[n] = box
end
local objectPool = newPool(objectType)

local New = SceneObject.New
rawset(SceneObject, "New", function(name, ...)
  if name == nil then name = "New Object" end
  local box = type(name) == "string" and take(objectPool)
  if box then
    local slot = newObject(box, name, #name)
    if slot ~= 0 then handled[slot] = box return box end
    giveBack(objectPool, box)
  end
  return New(name, ...)
end)

-- Only a live object's own box takes the FFI call; anything else gets Destroy's own answer.
local Destroy = SceneObject.Destroy
rawset(SceneObject, "Destroy", function(o, ...)
  if getmetatable(o) == objectMeta and destroyObject(o) ~= 0 then return end
  return Destroy(o, ...)
end)

local AddComponent = methods.AddComponent
methods.AddComponent = function(o, class, ...)
  local q = quick[class]
  -- The real metatable, never one a script can copy: add reads o as a scene object's box.
  if q ~= nil and getmetatable(o) == objectMeta and (q.unless == nil or globals[q.unless] == nil) then
    local add, pool = q.fn, q.pool
    if add == nil then
      add, pool = cast("uint32_t (*)(void*, void*)", q.add), newPool(q.type)
      q.fn, q.pool = add, pool
    end
    local box = take(pool)
    local slot = box and add(o, box) or 0
    if slot ~= 0 then handled[slot] = box return box end
    if box then giveBack(pool, box) end
  end
  return AddComponent(o, class, ...)
end
