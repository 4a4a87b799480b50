// Std.MemoryStream: an in-memory byte stream for scripts (the stream decoders take and give it), as an
// FFI struct over the stream's state, so that reads and writes run in compiled code.
#include <climits>
#include <string>

#include "platform/script/DeclaredTypes.h"
#include "platform/script/FfiCall.h"
#include "platform/script/BytesValue.h"
#include "platform/script/FfiObject.h"
#include "platform/script/StandardTables.h"
#include "platform/script/Value.h"

namespace script {
namespace {

void defineMemoryStream(lua_State* L);
FfiKind kMemoryStream{.define = &defineMemoryStream};

struct MemoryStreamStruct {  // the fields as declared below
  MemoryStream::State* state;
  void* owner;  // std::shared_ptr<MemoryStream>*
};

// Read and Write trust the state's length, capacity and data: only the functions below reach it,
// behind the sealed struct (FfiObject.h).
const char LUA_SOURCE[] = R"lua(
local ffi, sealed, grow, toArray = ...
ffi.cdef[[ struct luahost_StreamState { uint8_t* data; int64_t length; int64_t capacity; int64_t position; }; ]]
local ct, fields = sealed("luahost_MemoryStream", "struct luahost_StreamState* state; void* owner;")
local bytes, bytesFields = ffi.typeof("struct luahost_ByteArray"), ffi.typeof("struct luahost_ByteArray_fields*")
local reserve = ffi.cast("bool (*)(void*, int64_t)", grow)
local cast, copy, istype = ffi.cast, ffi.copy, ffi.istype
local floor, ceil, type, tonumber, format = math.floor, math.ceil, type, tonumber, string.format

local function fail(member, message) error("MemoryStream." .. member .. ": " .. message, 0) end
local function whole(member, n, v)
  if type(v) == "cdata" then v = tonumber(v) end
  if type(v) ~= "number" then fail(member, format("bad argument #%d (int64 expected, got %s)", n, type(v))) end
  return v >= 0 and floor(v) or ceil(v)
end
local function checkSelf(member, s)
  if not istype(ct, s) then
    fail(member, "bad self (Std.MemoryStream expected, got " .. type(s) .. "; call methods with ':')")
  end
  return cast(fields, s)
end
-- The buffer's fields and the range of Read and Write, checked.
local function checkRange(member, b, offset, count)
  if b == nil then fail(member, "buffer is nil") end
  if not istype(bytes, b) then fail(member, "bad argument #1 (Std.ByteArray expected, got " .. type(b) .. ")") end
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
    if m == nil and type(k) == "string" then error("MemoryStream has no field '" .. k .. "'", 0) end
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
    if k == "Length" then error("MemoryStream.Length is read-only", 0) end
    if type(k) == "string" then error("MemoryStream has no field '" .. k .. "'", 0) end
    error("MemoryStream: cannot assign a " .. type(k) .. " key", 0)
  end,
  __tostring = function(s) return format("Std.MemoryStream: 0x%x", tonumber(cast("uintptr_t", cast(fields, s).state))) end,
}

local statePointer = ffi.typeof("struct luahost_StreamState*")
local function init(s, pointer) cast(fields, s).state = cast(statePointer, pointer) end
return ct, fields, mt, init
)lua";

MemoryStreamStruct* streamAt(lua_State* L, int idx) {
  return static_cast<MemoryStreamStruct*>(ffiStruct(L, idx, kMemoryStream));
}

bool grow(void* owner, int64_t capacity) noexcept {
  FfiCallScope ffiCall;
  return (*static_cast<std::shared_ptr<MemoryStream>*>(owner))->reserve(capacity);
}

// s:ToArray(): a copy of the content.
int l_toArray(lua_State* L) {
  MemoryStreamStruct* s = streamAt(L, 1);
  if (!s || !s->owner) return luaL_error(L, "MemoryStream.ToArray: bad self (Std.MemoryStream expected; call methods with ':')");
  bool pushed = false;
  try {
    pushByteArray(L, (*static_cast<std::shared_ptr<MemoryStream>*>(s->owner))->toArray());
    pushed = true;
  } catch (const std::exception&) {
  }
  if (!pushed) return luaL_error(L, "MemoryStream.ToArray: out of memory");
  return 1;
}

// New() or New(bytes): a stream over a copy of the bytes, positioned at 0.
int l_new(lua_State* L) {
  if (takes<>(L)) {
    push(L, std::make_shared<MemoryStream>());
  } else if (takes<engine::Bytes>(L)) {
    engine::Bytes b = check<engine::Bytes>(L, 1);
    push(L, std::make_shared<MemoryStream>(b ? *b : engine::ByteBuffer{}));
  } else {
    noOverload(L);
  }
  return 1;
}

using Stream = std::shared_ptr<MemoryStream>;

void defineMemoryStream(lua_State* L) {
  requireFfiKind(L, byteArrayKind());  // its source takes the ByteArray struct
  defineFfiKind(L, kMemoryStream, "=MemoryStream", LUA_SOURCE, &releaseShared<MemoryStream>,
                {reinterpret_cast<void*>(&grow)}, {&l_toArray});
}

// What the metatype above serves.
const ServedMember served[] = {
    {"Position", Kind::Field, true, typed<double>},
    {"Length", Kind::Field, false, typed<double>},
    {"Read", Kind::Method, false, typed<double(engine::Bytes, int64_t, int64_t)>},
    {"Write", Kind::Method, false, typed<void(engine::Bytes, int64_t, int64_t)>},
    {"ToArray", Kind::Method, false, typed<engine::Bytes()>},
};

}  // namespace

void pushMemoryStream(lua_State* L, const std::shared_ptr<MemoryStream>& stream) {
  pushMemoryStream(L, std::shared_ptr<MemoryStream>(stream));
}

void pushMemoryStream(lua_State* L, std::shared_ptr<MemoryStream>&& stream) {
  MemoryStream::State* state = stream ? &stream->state() : nullptr;
  pushShared(L, kMemoryStream, std::move(stream), state, 0);
}

std::optional<std::shared_ptr<MemoryStream>> toMemoryStream(lua_State* L, int idx) {
  if (lua_isnil(L, idx)) return std::shared_ptr<MemoryStream>{};
  MemoryStreamStruct* s = streamAt(L, idx);
  if (!s || !s->owner) return std::nullopt;
  const auto& stream = *static_cast<std::shared_ptr<MemoryStream>*>(s->owner);
  shareFfi(L, idx, kMemoryStream, stream.get());
  return stream;
}

bool isMemoryStream(lua_State* L, int idx) { return lua_isnil(L, idx) || streamAt(L, idx) != nullptr; }

const script::MemberDoc memoryStreamDocs[] = {
    {"New", "An empty stream, or one over a copy of bytes, positioned at 0.", "bytes"},
    {"Position", "Where the next read or write starts, in bytes from the start."},
    {"Length", "The number of bytes in the stream."},
    {"Read", "Reads up to count bytes into buffer at offset; returns how many were read (0 at the end).", "buffer, offset, count"},
    {"Write", "Writes count bytes of buffer from offset at the position, growing the stream as needed.", "buffer, offset, count"},
    {"ToArray", "A copy of the whole content."},
};

void bindMemoryStream(lua_State* L) {
  registerClass(L, {.name = "MemoryStream",
                    .table = "Std",
                    .kind = ClassKind::Plain,
                    .type = typeOf<MemoryStream>(),
                    .construct = &l_new,
                    .constructTypes = typed<Stream(), Stream(engine::Bytes)>,
                    .served = served,
                    .doc = "A stream of bytes in memory that reads and writes at its position; the stream decoders take and give one.",
                    .docs = memoryStreamDocs});
}

}  // namespace script
