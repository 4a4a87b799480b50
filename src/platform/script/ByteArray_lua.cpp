// Std.ByteArray: engine::Bytes for scripts, as an FFI struct whose indexing the JIT compiles. Indices
// run from 0 and are bounds-checked; elements are bytes 0..255.
#include <climits>

#include "platform/engine/HostError.h"
#include "platform/script/DeclaredTypes.h"
#include "platform/script/BytesValue.h"
#include "platform/script/FfiObject.h"
#include "platform/script/StandardTables.h"
#include "platform/script/Value.h"
#include "platform/script/ByteArray.lua.h"

namespace script {
namespace {

// Declared ahead because kByteArray stores its address, while the definition further down passes
// kByteArray to defineFfiKind.
void defineByteArray(lua_State* L);
FfiKind kByteArray{.define = &defineByteArray};

struct ByteArrayStruct {  // the fields as ByteArray.lua declares them
  uint8_t* data;
  double length;
  void* owner;  // engine::Bytes*
};

// The bounds check reads `length` on every index: a script must never be able to change it, nor
// `data` and `owner`, so they sit behind the sealed struct (FfiObject.h) and only the functions of
// ByteArray.lua (the Lua side) see them.

ByteArrayStruct* byteArrayAt(lua_State* L, int idx) {
  return static_cast<ByteArrayStruct*>(ffiStruct(L, idx, kByteArray));
}

// The range is tested while n is still signed: cast to size_t first, -1 would become a huge size.
// Zero is allowed and gives an empty array.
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
  defineFfiKind(L, kByteArray, "=ByteArray", luasource::ByteArray, &releaseShared<engine::FixedBuffer>);
}

// Only what needs a C function is bound here. A method added to the Lua source has to be entered
// in served by hand.
const Member members[] = {
    {"FromString", Kind::Static, &l_fromString, nullptr, typed<engine::Bytes(std::string)>},
};

// What the metatype of ByteArray.lua serves.
const ServedMember served[] = {
    {"Length", Kind::Field, false, typed<double>},
    {"[i]", Kind::Field, true, typed<uint8_t>},
    {"ToString", Kind::Method, false, typed<std::string(std::optional<int64_t>)>},
};

}  // namespace

// The caller keeps its reference, so the copy moved on is not the only holder and an existing
// script object is still looked for.
void pushByteArray(lua_State* L, const engine::Bytes& bytes) { pushByteArray(L, engine::Bytes(bytes)); }

// Pointer and size are read before the buffer is moved away. The struct keeps both as they are
// now, so resizing the buffer later would leave scripts with a stale pointer or length.
void pushByteArray(lua_State* L, engine::Bytes&& bytes) {
  uint8_t* data = bytes ? bytes->data() : nullptr;
  const double length = bytes ? static_cast<double>(bytes->size()) : 0;
  pushShared(L, kByteArray, std::move(bytes), data, length);
}

// Callers must tell two empty results apart: nil gives an optional holding a null buffer, a wrong
// value gives no optional at all.
std::optional<engine::Bytes> toByteArray(lua_State* L, int idx) {
  if (lua_isnil(L, idx)) return engine::Bytes{};
  ByteArrayStruct* a = byteArrayAt(L, idx);
  if (!a || !a->owner) return std::nullopt;
  const engine::Bytes& bytes = *static_cast<engine::Bytes*>(a->owner);
  // Native code is about to hold the buffer as well and may push it again, which must yield this
  // same script object.
  shareFfi(L, idx, kByteArray, bytes.get());
  return bytes;
}

// Accepts nil, in step with toByteArray.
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
