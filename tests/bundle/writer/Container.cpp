/*
 * Builds bundle containers in memory from a list of inner files. The files are joined in list
 * order, and the offsets in the tables follow that same order. writeFormat6 cuts the joined bytes
 * into separately compressed blocks, writeLevelTable packs directory and data as one payload, and
 * wrapLz4 puts a header around a finished bundle. Sizes known only after writing go in as zero and
 * are patched later.
 */
#include "bundle/writer/Container.h"

#include <lz4.h>
#include <lz4hc.h>

#include <algorithm>
#include <stdexcept>

#include "archive/SevenZipHelper.h"
#include "bundle/writer/ContainerBytes.h"

namespace bundle_writer {

engine::ByteBuffer lz4Block(const engine::ByteBuffer& data, bool hc) {
  int bound = LZ4_compressBound(static_cast<int>(data.size()));
  // LZ4_compressBound gives 0 for input beyond its limit; one byte keeps the buffer non-empty, and
  // the failed compression then throws below.
  engine::ByteBuffer out(static_cast<size_t>(std::max(bound, 1)));
  const char* src = reinterpret_cast<const char*>(data.data());
  char* dst = reinterpret_cast<char*>(out.data());
  int n = hc ? LZ4_compress_HC(src, dst, static_cast<int>(data.size()), bound, LZ4HC_CLEVEL_DEFAULT)
             : LZ4_compress_default(src, dst, static_cast<int>(data.size()), bound);
  if (n <= 0 && !data.empty()) throw std::runtime_error("liblz4 failed");
  out.resize(static_cast<size_t>(std::max(n, 0)));
  return out;
}

engine::ByteBuffer lzmaContainer(const engine::ByteBuffer& data) { return *SevenZipHelper::Compress(data); }

// The 13-byte header shrinks to its 5 property bytes, so a reader must get the unpacked length
// from elsewhere.
engine::ByteBuffer lzmaRaw(const engine::ByteBuffer& data) {
  engine::ByteBuffer c = lzmaContainer(data);
  c.erase(c.begin() + 5, c.begin() + 13);  // drop the 8-byte length after the properties
  return c;
}

engine::ByteBuffer compress(const engine::ByteBuffer& data, uint16_t codec) {
  // The codec sits in the low six bits: 0x43 & 0x3F is 3. A value without a case leaves the data
  // as it is.
  switch (codec & 0x3F) {
    case kLzma: return lzmaRaw(data);
    case kLz4: return lz4Block(data);
    case kLz4HC: return lz4Block(data, true);
    default: return data;
  }
}

namespace {

engine::ByteBuffer concat(const std::vector<InnerFile>& files) {
  engine::ByteBuffer all;
  for (const InnerFile& f : files) all.insert(all.end(), f.bytes.begin(), f.bytes.end());
  return all;
}

}  // namespace

engine::ByteBuffer writeFormat6(const std::vector<InnerFile>& files, const Format6& o) {
  engine::ByteBuffer all = concat(files);
  ContainerBytes info;
  info.bytes(engine::ByteBuffer(16, 0xAB));  // hash
  ContainerBytes blocks;
  // Rounds up: 250 bytes with a block size of 100 give (250 + 99) / 100 = 3 blocks of 100, 100 and
  // 50.
  size_t blockCount = all.empty() ? 0 : (all.size() + o.blockSize - 1) / o.blockSize;
  info.i32(static_cast<int32_t>(blockCount));
  for (size_t i = 0; i < blockCount; ++i) {
    // The last flag repeats for the remaining blocks: two flags over four blocks are used as 0, 1,
    // 1, 1.
    uint16_t flags = o.blockFlags.empty() ? uint16_t{kStored} : o.blockFlags[std::min(i, o.blockFlags.size() - 1)];
    size_t at = i * o.blockSize, n = std::min(o.blockSize, all.size() - at);
    engine::ByteBuffer raw(all.begin() + static_cast<std::ptrdiff_t>(at), all.begin() + static_cast<std::ptrdiff_t>(at + n));
    // The LZMA form of a block is the raw stream: its length is in the table.
    engine::ByteBuffer packed = compress(raw, flags);
    info.u32(static_cast<uint32_t>(n)).u32(static_cast<uint32_t>(packed.size())).u16(flags);
    blocks.bytes(packed);
  }
  info.i32(static_cast<int32_t>(files.size()));
  int64_t offset = 0;
  for (const InnerFile& f : files) {
    info.i64(offset).i64(static_cast<int64_t>(f.bytes.size())).u32(4).text(f.name);
    offset += static_cast<int64_t>(f.bytes.size());
  }
  // Unlike a block, the table keeps the 8-byte length in its LZMA form.
  engine::ByteBuffer infoPacked = (o.infoCodec & 0x3F) == kLzma ? lzmaContainer(info.out) : compress(info.out, o.infoCodec);

  ContainerBytes b;
  b.text(o.signature).i32(6).text(o.versionPlayer).text(o.versionEngine);
  size_t totalAt = b.size();
  b.i64(0).i32(static_cast<int32_t>(infoPacked.size())).i32(static_cast<int32_t>(info.size()));
  b.u32(o.infoCodec | (o.infoAtEnd ? 0x80u : 0u));
  if (o.signature != "QuarnFS") b.u8(0);
  if (!o.infoAtEnd) b.bytes(infoPacked);
  b.bytes(blocks.out);
  if (o.infoAtEnd) b.bytes(infoPacked);
  b.patch<int64_t>(totalAt, static_cast<int64_t>(b.size()));
  return b.out;
}

engine::ByteBuffer writeLevelTable(const std::vector<InnerFile>& files, const LevelTable& o) {
  // Directory then data; offsets count from the start of the directory.
  size_t directorySize = 4;
  // Name, terminator and two 32-bit numbers: a single file CAB-1 gives 4 + 5 + 1 + 8 = 18, which
  // is also its data offset.
  for (const InnerFile& f : files) directorySize += f.name.size() + 1 + 8;
  ContainerBytes dir;
  dir.i32(static_cast<int32_t>(files.size()));
  size_t offset = directorySize;
  for (const InnerFile& f : files) {
    dir.text(f.name).i32(static_cast<int32_t>(offset)).i32(static_cast<int32_t>(f.bytes.size()));
    offset += f.bytes.size();
  }
  dir.bytes(concat(files));
  bool raw = o.signature == "QuarnRaw";
  engine::ByteBuffer payload = raw ? dir.out : lzmaContainer(dir.out);

  ContainerBytes b;
  b.text(o.signature).i32(o.format).text(o.versionPlayer).text(o.versionEngine);
  if (o.format <= 5) b.i32(1);
  // Points at the second of the two 16-bit values, patched once the header is complete and before
  // the payload is added.
  size_t dataOffsetAt = b.size() + 2;
  b.i16(0).i16(0).i32(static_cast<int32_t>(payload.size()));
  b.i32(o.levelCount);
  for (int32_t i = 0; i < o.levelCount; ++i) {
    bool last = i + 1 == o.levelCount;
    // The last level holds the real packed and unpacked sizes; earlier ones get the fillers 7 and
    // 9.
    b.i32(last ? static_cast<int32_t>(payload.size()) : 7).i32(last ? static_cast<int32_t>(dir.size()) : 9);
  }
  b.patch<int16_t>(dataOffsetAt, static_cast<int16_t>(b.size()));
  b.bytes(payload);
  return b.out;
}

engine::ByteBuffer wrapLz4(const engine::ByteBuffer& bundle) {
  engine::ByteBuffer block = lz4Block(bundle);
  ContainerBytes w(false);
  // A bare LZ4 block states neither of its lengths, so the 16-byte header gives the unpacked size
  // and then the packed one.
  w.u32(0x1234).i32(static_cast<int32_t>(bundle.size())).i32(static_cast<int32_t>(block.size())).u32(0);
  w.bytes(block);
  return w.out;
}

}  // namespace bundle_writer
