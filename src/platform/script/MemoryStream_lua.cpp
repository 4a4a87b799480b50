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
#include "platform/script/MemoryStream.lua.h"

namespace script {

using engine::MemoryStream;

namespace {

// Scripts read and change the stream's position, length and bytes directly in the C++ object's
// state. pushMemoryStream pairs a pointer to that state with an owner holding the shared_ptr. Read
// and Write in the Lua source work through the state pointer, while grow, ToArray and
// toMemoryStream go through the owner, so both languages see the same position and content.
// defineMemoryStream ties the Lua source to its native helpers, and bindMemoryStream registers the
// class with its constructor.
void defineMemoryStream(lua_State* L);
FfiKind kMemoryStream{.define = &defineMemoryStream};

struct MemoryStreamStruct {  // the fields as MemoryStream.lua declares them
  MemoryStream::State* state;
  void* owner;  // std::shared_ptr<MemoryStream>*
};

// Read and Write trust the state's length, capacity and data: only the functions of MemoryStream.lua
// (the Lua side) reach it, behind the sealed struct (FfiObject.h).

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
  // Raised only after the catch block is left, so the exception object is already destroyed when
  // luaL_error leaves the function.
  if (!pushed) return luaL_error(L, "MemoryStream.ToArray: out of memory");
  return 1;
}

// New() or New(bytes): a stream over a copy of the bytes, positioned at 0.
int l_new(lua_State* L) {
  if (takes<>(L)) {
    push(L, std::make_shared<MemoryStream>());
  } else if (takes<engine::Bytes>(L)) {
    engine::Bytes b = check<engine::Bytes>(L, 1);
    // A null b gives an empty stream.
    push(L, std::make_shared<MemoryStream>(b ? *b : engine::ByteBuffer{}));
  } else {
    noOverload(L);
  }
  return 1;
}

using Stream = std::shared_ptr<MemoryStream>;

void defineMemoryStream(lua_State* L) {
  requireFfiKind(L, byteArrayKind());  // its source takes the ByteArray struct
  defineFfiKind(L, kMemoryStream, "=MemoryStream", luasource::MemoryStream, &releaseShared<MemoryStream>,
                {reinterpret_cast<void*>(&grow)}, {&l_toArray});
}

// What the metatype of MemoryStream.lua serves.
const ServedMember served[] = {
    {"Position", Kind::Field, true, typed<double>},
    {"Length", Kind::Field, false, typed<double>},
    {"Read", Kind::Method, false, typed<double(engine::Bytes, int64_t, int64_t)>},
    {"Write", Kind::Method, false, typed<void(engine::Bytes, int64_t, int64_t)>},
    {"ToArray", Kind::Method, false, typed<engine::Bytes()>},
};

}  // namespace

void pushMemoryStream(lua_State* L, const std::shared_ptr<MemoryStream>& stream) {
  // The cast makes a second shared_ptr, so the caller keeps its share, and being a temporary it
  // selects the rvalue overload instead of calling this one again.
  pushMemoryStream(L, std::shared_ptr<MemoryStream>(stream));
}

void pushMemoryStream(lua_State* L, std::shared_ptr<MemoryStream>&& stream) {
  // Taken before the move below, which leaves stream empty. A null stream gives a null state.
  MemoryStream::State* state = stream ? &stream->state() : nullptr;
  pushShared(L, kMemoryStream, std::move(stream), state, 0);
}

// Nil gives a null pointer and a value of another type gives nullopt, so callers can tell the two
// apart. Otherwise the result is another share of the same stream, not a copy of its bytes.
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
