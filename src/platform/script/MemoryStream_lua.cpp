// Std.MemoryStream: an in-memory byte stream for scripts (the stream decoders take and give it).
#include <climits>

#include "platform/engine/HostError.h"
#include "platform/script/MemoryStream.h"
#include "platform/script/StandardTables.h"
#include "platform/script/Value.h"

namespace script {
namespace {

MemoryStream& stream(lua_State* L) { return self<MemoryStream>(L); }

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

int l_length(lua_State* L) {
  push(L, static_cast<double>(stream(L).length()));
  return 1;
}
int l_position(lua_State* L) {
  push(L, static_cast<double>(stream(L).position()));
  return 1;
}
int l_setPosition(lua_State* L) {
  auto p = check<int64_t>(L, 2);
  // Writing at the position grows the stream up to it: keep it within what a byte array can hold.
  if (p < 0 || p > INT32_MAX) throw engine::HostError("position " + std::to_string(p) + " out of range");
  stream(L).setPosition(p);
  return 0;
}
int l_toArray(lua_State* L) {
  push(L, stream(L).toArray());
  return 1;
}

// The byte range [offset, offset + count) of a buffer, checked.
void checkRange(const engine::Bytes& b, int64_t offset, int64_t count) {
  if (!b) throw engine::HostError("buffer is nil");
  if (offset < 0 || count < 0 || static_cast<uint64_t>(offset) + static_cast<uint64_t>(count) > b->size())
    throw engine::HostError("offset and count out of range of the buffer");
}

// s:Read(buffer, offset, count) -> bytes read
int l_read(lua_State* L) {
  MemoryStream& s = stream(L);
  auto b = check<engine::Bytes>(L, 2);
  auto offset = check<int64_t>(L, 3);
  auto count = check<int64_t>(L, 4);
  checkRange(b, offset, count);
  push(L, static_cast<double>(s.read(b->data() + offset, static_cast<size_t>(count))));
  return 1;
}

// s:Write(buffer, offset, count)
int l_write(lua_State* L) {
  MemoryStream& s = stream(L);
  auto b = check<engine::Bytes>(L, 2);
  auto offset = check<int64_t>(L, 3);
  auto count = check<int64_t>(L, 4);
  checkRange(b, offset, count);
  s.write(b->data() + offset, static_cast<size_t>(count));
  return 0;
}

const Member members[] = {
    {"Length", Kind::Field, &l_length},
    {"Position", Kind::Field, &l_position, &l_setPosition},
    {"ToArray", Kind::Method, &l_toArray},
    {"Read", Kind::Method, &l_read},
    {"Write", Kind::Method, &l_write},
};

}  // namespace

void bindMemoryStream(lua_State* L) {
  registerClass(L, {.name = "MemoryStream",
                    .table = "Std",
                    .kind = ClassKind::Plain,
                    .type = typeOf<MemoryStream>(),
                    .construct = &l_new,
                    .members = members});
}

}  // namespace script
