local ffi, sealed, texts, grow, toArray = ...
ffi.cdef[[ struct luahost_StreamState { uint8_t* data; int64_t length; int64_t capacity; int64_t position; }; ]]
local ct, fields = sealed("luahost_MemoryStream", "struct luahost_StreamState* state; void* owner;")
local bytes, bytesFields = ffi.typeof("struct luahost_ByteArray"), ffi.typeof("struct luahost_ByteArray_fields*")
local reserve = ffi.cast("bool (*)(void*, int64_t)", grow)
local cast, copy, istype = ffi.cast, ffi.copy, ffi.istype
local floor, ceil, type, tonumber, format = math.floor, math.ceil, type, tonumber, string.format

local function fail(member, message) error(texts.member("MemoryStream", member, message), 0) end
local function whole(member, n, v)
  if type(v) == "cdata" then v = tonumber(v) end
  if type(v) ~= "number" then fail(member, texts.badArgument(n, "int64", type(v))) end
  return v >= 0 and floor(v) or ceil(v)
end
local function checkSelf(member, s)
  if not istype(ct, s) then
    fail(member, texts.badArgument(0, "Std.MemoryStream", type(s) .. "; call methods with ':'"))
  end
  return cast(fields, s)
end
-- The buffer's fields and the range of Read and Write, checked.
local function checkRange(member, b, offset, count)
  if b == nil then fail(member, "buffer is nil") end
  if not istype(bytes, b) then fail(member, texts.badArgument(1, "Std.ByteArray", type(b))) end
  local o, c = whole(member, 2, offset), whole(member, 3, count)
  local f = cast(bytesFields, b)
  if not (o >= 0 and c >= 0 and o + c <= f.length) then fail(member, "offset and count out of range of the buffer") end
  return f, o, c
end

local methods = {ToArray = toArray}
-- s:Read(buffer, offset, count) -> bytes read
function methods.Read(s, b, offset, count)
  local st = checkSelf("Read", s).state
  local f, o, c = checkRange("Read", b, offset, count)
  local at, length = st.position, st.length
  if at >= length then return 0 end
  local n = length - at
  if n > c then n = c end
  copy(f.data + o, st.data + at, n)
  st.position = at + n
  return tonumber(n)
end
-- s:Write(buffer, offset, count)
function methods.Write(s, b, offset, count)
  local sf = checkSelf("Write", s)
  local f, o, c = checkRange("Write", b, offset, count)
  local st = sf.state
  local at = st.position
  local stop = at + c
  if stop > st.capacity and not reserve(sf.owner, stop) then fail("Write", "out of memory") end
  copy(st.data + at, f.data + o, c)
  st.position = stop
  if stop > st.length then st.length = stop end
end

local mt = {
  __index = function(s, k)
    if k == "Position" then return tonumber(cast(fields, s).state.position) end
    if k == "Length" then return tonumber(cast(fields, s).state.length) end
    local m = methods[k]
    if m == nil and type(k) == "string" then error(texts.noField("MemoryStream", k), 0) end
    return m
  end,
  __newindex = function(s, k, v)
    if k == "Position" then
      local p = whole("Position", 1, v)
      -- Writing at the position grows the stream up to it: keep it within what a byte array can hold.
      if not (p >= 0 and p <= 0x7fffffff) then fail("Position", format("position %.0f out of range", p)) end
      cast(fields, s).state.position = p
      return
    end
    if k == "Length" then error(texts.readOnly("MemoryStream", "Length"), 0) end
    if type(k) == "string" then error(texts.noField("MemoryStream", k), 0) end
    error(texts.badKey("MemoryStream", type(k)), 0)
  end,
  __tostring = function(s)
    return format("Std.MemoryStream: 0x%x", tonumber(cast("uintptr_t", cast(fields, s).state)))
  end,
}

local statePointer = ffi.typeof("struct luahost_StreamState*")
local function init(s, pointer) cast(fields, s).state = cast(statePointer, pointer) end
return ct, fields, mt, init
