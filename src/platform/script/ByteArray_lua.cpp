// Std.ByteArray: engine::Bytes for scripts, as an FFI struct whose indexing the JIT compiles. Indices
// run from 0 and are bounds-checked; elements are bytes 0..255.
#include <climits>

#include "platform/engine/HostError.h"
#include "platform/script/DeclaredTypes.h"
#include "platform/script/BytesValue.h"
#include "platform/script/FfiObject.h"
#include "platform/script/StandardTables.h"
#include "platform/script/Value.h"

namespace script {
namespace {

void defineByteArray(lua_State* L);
FfiKind kByteArray{.define = &defineByteArray};

struct ByteArrayStruct {  // the fields as declared below
  uint8_t* data;
  double length;
  void* owner;  // engine::Bytes*
};

// The bounds check reads `length` on every index: a script must never be able to change it, nor
// `data` and `owner`, so they sit behind the sealed struct (FfiObject.h) and only the functions below
// see them.
const char LUA_SOURCE[] = R"lua(
local ffi, sealed = ...
local ct, fields = sealed("luahost_ByteArray", "uint8_t* data; double length; void* owner;")
local cast = ffi.cast
local floor, ceil, type, tonumber, format = math.floor, math.ceil, type, tonumber, string.format

local function fail(member, message) error("ByteArray." .. member .. ": " .. message, 0) end
-- A whole number toward zero (numbers and boxed integers), or nil.
local function whole(v)
  if type(v) == "cdata" then v = tonumber(v) end
  if type(v) ~= "number" then return nil end
  return v >= 0 and floor(v) or ceil(v)
end
local function checkWhole(member, n, v)
  local k = whole(v)
  if k == nil then fail(member, format("bad argument #%d (int64 expected, got %s)", n, type(v))) end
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
    fail("ToString", "bad self (Std.ByteArray expected, got " .. type(a) .. "; call methods with ':')")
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
      if m == nil then error("ByteArray has no field '" .. i .. "'", 0) end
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
      if i == "Length" then error("ByteArray.Length is read-only", 0) end
      error("ByteArray has no field '" .. i .. "'", 0)
    end
    if type(i) ~= "number" and type(i) ~= "cdata" then error("ByteArray: cannot assign a " .. type(i) .. " key", 0) end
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
)lua";

ByteArrayStruct* byteArrayAt(lua_State* L, int idx) {
  return static_cast<ByteArrayStruct*>(ffiStruct(L, idx, kByteArray));
}

int l_new(lua_State* L) {
  auto n = check<int64_t>(L, 1);
  if (n < 0 || n > INT32_MAX) throw engine::HostError("bad length " + std::to_string(n));
  pushByteArray(L, engine::makeBytes(static_cast<size_t>(n)));
  return 1;
}

int l_fromString(lua_State* L) {
  size_t n = 0;
  const char* s = luaL_checklstring(L, 1, &n);
  pushByteArray(L, std::make_shared<engine::FixedBuffer>(s, s + n));
  return 1;
}

void defineByteArray(lua_State* L) {
  defineFfiKind(L, kByteArray, "=ByteArray", LUA_SOURCE, &releaseShared<engine::FixedBuffer>);
}

const Member members[] = {
    {"FromString", Kind::Static, &l_fromString, nullptr, typed<engine::Bytes(std::string)>},
};

// What the metatype above serves.
const ServedMember served[] = {
    {"Length", Kind::Field, false, typed<double>},
    {"[i]", Kind::Field, true, typed<uint8_t>},
    {"ToString", Kind::Method, false, typed<std::string(std::optional<int64_t>)>},
};

}  // namespace

void pushByteArray(lua_State* L, const engine::Bytes& bytes) { pushByteArray(L, engine::Bytes(bytes)); }

void pushByteArray(lua_State* L, engine::Bytes&& bytes) {
  uint8_t* data = bytes ? bytes->data() : nullptr;
  const double length = bytes ? static_cast<double>(bytes->size()) : 0;
  pushShared(L, kByteArray, std::move(bytes), data, length);
}

std::optional<engine::Bytes> toByteArray(lua_State* L, int idx) {
  if (lua_isnil(L, idx)) return engine::Bytes{};
  ByteArrayStruct* a = byteArrayAt(L, idx);
  if (!a || !a->owner) return std::nullopt;
  const engine::Bytes& bytes = *static_cast<engine::Bytes*>(a->owner);
  shareFfi(L, idx, kByteArray, bytes.get());
  return bytes;
}

bool isByteArray(lua_State* L, int idx) { return lua_isnil(L, idx) || byteArrayAt(L, idx) != nullptr; }

const FfiKind& byteArrayKind() { return kByteArray; }

const script::MemberDoc byteArrayDocs[] = {
    {"New", "A byte array of n zero bytes.", "n"},
    {"FromString", "A byte array holding the bytes of s.", "s"},
    {"Length", "The number of bytes."},
    {"[i]", "Byte i, 0..255, i from 0; an index outside the array is an error."},
    {"ToString", "The bytes as a Lua string, the first len of them when given.", "len"},
};

void bindByteArray(lua_State* L) {
  registerClass(L, {.name = "ByteArray",
                    .table = "Std",
                    .kind = ClassKind::Plain,
                    .type = typeOf<engine::FixedBuffer>(),
                    .construct = &l_new,
                    .constructTypes = typed<engine::Bytes(int64_t)>,
                    .members = members,
                    .served = served,
                    .doc = "Bytes shared with the host: a[i] reads and writes byte i (from 0), bounds-checked; #a is the length.",
                    .docs = byteArrayDocs});
}

}  // namespace script
