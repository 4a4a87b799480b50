// Std.ByteArray: engine::Bytes for scripts. Indices run from 0 and are bounds-checked; elements are
// bytes 0..255.
#include <climits>

#include "platform/engine/HostError.h"
#include "platform/script/StandardTables.h"
#include "platform/script/Value.h"

namespace script {
namespace {

using engine::ByteBuffer;

ByteBuffer& bytes(lua_State* L) { return self<ByteBuffer>(L); }

size_t checkIndex(lua_State* L, const ByteBuffer& b, int idx) {
  auto i = check<int64_t>(L, idx);
  if (i < 0 || static_cast<uint64_t>(i) >= b.size())
    throw engine::HostError("index " + std::to_string(i) + " out of range (length " + std::to_string(b.size()) + ")");
  return static_cast<size_t>(i);
}

int l_get(lua_State* L) {
  ByteBuffer& b = bytes(L);
  push(L, b[checkIndex(L, b, 2)]);
  return 1;
}

int l_set(lua_State* L) {
  ByteBuffer& b = bytes(L);
  size_t i = checkIndex(L, b, 2);
  auto v = check<int64_t>(L, 3);
  if (v < 0 || v > 255) throw engine::HostError("value " + std::to_string(v) + " is not a byte (0..255)");
  b[i] = static_cast<uint8_t>(v);
  return 0;
}

int l_length(lua_State* L) {
  push(L, static_cast<double>(bytes(L).size()));
  return 1;
}

int l_new(lua_State* L) {
  auto n = check<int64_t>(L, 1);
  if (n < 0 || n > INT32_MAX) throw engine::HostError("bad length " + std::to_string(n));
  push(L, engine::makeBytes(static_cast<size_t>(n)));
  return 1;
}

int l_fromString(lua_State* L) {
  size_t n = 0;
  const char* s = luaL_checklstring(L, 1, &n);
  push(L, std::make_shared<ByteBuffer>(s, s + n));
  return 1;
}

// a:ToString([len]): the first len bytes (all by default) as a Lua string.
int l_toString(lua_State* L) {
  ByteBuffer& b = bytes(L);
  auto len = opt<int64_t>(L, 2, static_cast<int64_t>(b.size()));
  if (len < 0 || static_cast<uint64_t>(len) > b.size())
    throw engine::HostError("length " + std::to_string(len) + " out of range (length " + std::to_string(b.size()) + ")");
  lua_pushlstring(L, reinterpret_cast<const char*>(b.data()), static_cast<size_t>(len));
  return 1;
}

const Member members[] = {
    {"FromString", Kind::Static, &l_fromString},
    {"Length", Kind::Field, &l_length},
    {"ToString", Kind::Method, &l_toString},
};

}  // namespace

void bindByteArray(lua_State* L) {
  registerClass(L, {.name = "ByteArray",
                    .table = "Std",
                    .kind = ClassKind::Plain,
                    .type = typeOf<ByteBuffer>(),
                    .construct = &l_new,
                    .members = members,
                    .indexInteger = &l_get,
                    .newIndexInteger = &l_set,
                    .length = &l_length});
}

}  // namespace script
