// Script binding of SevenZipHelper: a static library table in Codec.Compression.Lzma.
#include "archive/SevenZipHelper.h"
#include "platform/engine/HostError.h"
#include "platform/script/DeclaredTypes.h"
#include "platform/script/Binder.h"
#include "platform/script/Value.h"

namespace {
using script::check;
using script::push;

// Turns nil into an error here, because the callers dereference the result at once to pass a
// buffer by reference.
engine::Bytes input(lua_State* L, int idx) {
  engine::Bytes bytes = check<engine::Bytes>(L, idx);
  if (!bytes) throw engine::HostError("bytes is nil");
  return bytes;
}

// The returned shared pointer keeps the stream alive for the whole call, while the helper works on
// a plain reference to it.
std::shared_ptr<engine::MemoryStream> stream(lua_State* L, int idx) {
  auto s = check<std::shared_ptr<engine::MemoryStream>>(L, idx);
  if (!s) throw engine::HostError("stream is nil");
  return s;
}

int l_Compress(lua_State* L) {
  // The temporary from input lives until the end of this statement, so the dereferenced buffer
  // stays valid during compression.
  push(L, SevenZipHelper::Compress(*input(L, 1)));
  return 1;
}

int l_Decompress(lua_State* L) {
  push(L, SevenZipHelper::Decompress(*input(L, 1)));
  return 1;
}

// (stream) reads the length from the container; (stream, outSize) is the raw form.
int l_StreamDecompress(lua_State* L) {
  auto in = stream(L, 1);
  // The argument count picks the form, not the value, which leaves -1 free to mean an unknown
  // decoded size.
  if (script::argCount(L) >= 2) push(L, SevenZipHelper::StreamDecompress(*in, check<int64_t>(L, 2)));
  else push(L, SevenZipHelper::StreamDecompress(*in));
  return 1;
}

int l_isCompress(lua_State* L) {
  // Uses check directly instead of input: a null buffer is a valid question here and answers
  // false.
  push(L, SevenZipHelper::isCompress(check<engine::Bytes>(L, 1)));
  return 1;
}

using K = script::Kind;
using script::typed;
using Stream = std::shared_ptr<engine::MemoryStream>;
// The signatures restate what each function reads from the stack, so the two must change together;
// StreamDecompress lists two because it branches on the argument count.
const script::Member members[] = {
    {"Compress", K::Static, &l_Compress, nullptr, typed<engine::Bytes(engine::Bytes)>},
    {"Decompress", K::Static, &l_Decompress, nullptr, typed<engine::Bytes(engine::Bytes)>},
    {"StreamDecompress", K::Static, &l_StreamDecompress, nullptr, typed<Stream(Stream), Stream(Stream, int64_t)>},
    {"isCompress", K::Static, &l_isCompress, nullptr, typed<bool(engine::Bytes)>},
};
}  // namespace

// Entries carry the same names as the members table, so a renamed or added member needs its row
// here as well.
const script::MemberDoc sevenZipDocs[] = {
    {"Compress", "The bytes compressed into an LZMA container.", "bytes"},
    {"Decompress", "The bytes of an LZMA container, decompressed.", "bytes"},
    {"StreamDecompress", "Decompresses the container at the start of the stream into a new stream (outSize decoded bytes, -1 to the end marker).", "stream, outSize"},
    {"isCompress", "Whether the bytes begin with the container's marker.", "bytes"},
};

// Both tables have static storage and remain valid after this function returns.
void bindSevenZipHelper(lua_State* L) {
  script::registerClass(L, {.name = "SevenZipHelper",
                            .table = "Codec.Compression.Lzma",
                            .kind = script::ClassKind::Static,
                            .members = members,
                            .doc = "LZMA compression of buffers and streams in the container the script loader and bundles use.",
                            .docs = sevenZipDocs});
}
