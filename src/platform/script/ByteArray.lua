local ffi, sealed, texts = ...
local ct, fields = sealed("luahost_ByteArray", "uint8_t* data; double length; void* owner;")
local cast = ffi.cast
local floor, ceil, type, tonumber, format = math.floor, math.ceil, type, tonumber, string.format

local function fail(member, message) error(texts.member("ByteArray", member, message), 0) end
-- A whole number toward zero (numbers and boxed integers), or nil.
local function whole(v)
  if type(v) == "cdata" then v = tonumber(v) end
  if type(v) ~= "number" then return nil end
  return v >= 0 and floor(v) or ceil(v)
end
local function checkWhole(member, n, v)
  local k = whole(v)
  if k == nil then fail(member, texts.badArgument(n, "int64", type(v))) end
  return k
end
local function checkIndex(f, i)
  local k = checkWhole("[]", 1, i)
  if not (k >= 0 and k < f.length) then fail("[]", format("index %.0f out of range (length %.0f)", k, f.length)) end
  return k
end

local methods = {}
function methods.ToString(a, len)
  if not ffi.istype(ct, a) then
    fail("ToString", texts.badArgument(0, "Std.ByteArray", type(a) .. "; call methods with ':'"))
  end
  local f = cast(fields, a)
  local n = f.length
  if len ~= nil then
    local k = checkWhole("ToString", 1, len)
    if not (k >= 0 and k <= n) then fail("ToString", format("length %.0f out of range (length %.0f)", k, n)) end
    n = k
  end
  return ffi.string(f.data, n)
end

local mt = {
  __index = function(a, i)
    local f = cast(fields, a)
    if type(i) == "number" and i >= 0 and i < f.length then return f.data[floor(i)] end
    if type(i) == "string" then
      if i == "Length" then return f.length end
      local m = methods[i]
      if m == nil then error(texts.noField("ByteArray", i), 0) end
      return m
    end
    if type(i) == "number" or type(i) == "cdata" then return f.data[checkIndex(f, i)] end
    return nil
  end,
  __newindex = function(a, i, v)
    local f = cast(fields, a)
    if type(i) == "number" and type(v) == "number" and i >= 0 and i < f.length and v >= 0 and v < 256 then
      f.data[floor(i)] = floor(v)
      return
    end
    if type(i) == "string" then
      if i == "Length" then error(texts.readOnly("ByteArray", "Length"), 0) end
      error(texts.noField("ByteArray", i), 0)
    end
    if type(i) ~= "number" and type(i) ~= "cdata" then error(texts.badKey("ByteArray", type(i)), 0) end
    local k = checkIndex(f, i)
    local b = checkWhole("[]", 2, v)
    if not (b >= 0 and b <= 255) then fail("[]", format("value %.0f is not a byte (0..255)", b)) end
    f.data[k] = b
  end,
  __len = function(a) return cast(fields, a).length end,
  __tostring = function(a) return format("Std.ByteArray: 0x%x", tonumber(cast("uintptr_t", cast(fields, a).owner))) end,
}

local bytePointer = ffi.typeof("uint8_t*")
local function init(a, pointer, number)
  local f = cast(fields, a)
  f.data, f.length = cast(bytePointer, pointer), number
end
return ct, fields, mt, init
