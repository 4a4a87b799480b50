/*
 * Loads a bundle into memory and copies each inner file out into MemoryAssetsFileList. Both
 * constructors hand a big-endian reader to readBundle, which picks the layout from the signature
 * and format: the older directory read by getFiles, or the block layout read by ReadFormat6. LZMA
 * data goes through the class-wide callbacks, which must be installed before such a bundle is
 * opened, while LZ4 is decoded here. Sizes and offsets taken from the data are checked before they
 * are used to allocate or copy. A failed check throws out of the constructor, so a half-filled
 * object does not reach the caller.
 */
#include "bundle/BF.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <utility>
#include <vector>

#include "bundle/Lz4DecoderStream.h"
#include "bundle/ReadHelpers.h"
#include "platform/engine/HostError.h"
#include "platform/engine/WholeFile.h"

namespace {

const std::string WEB_SIGNATURE = "QuarnWeb";
const std::string RAW_SIGNATURE = "QuarnRaw";
const std::string FS_SIGNATURE = "QuarnFS";
const std::string ACCENTED_SIGNATURE = "\xC3\xBA\xC3\xBA\xC3\xBA\xC3\xBA\xC3\xBA\xC3\xBA\xC3\xBA\xC3\xBA";  // eight U+00FA

[[noreturn]] void fail(const std::string& why) { throw engine::HostError("BF: " + why); }

// An LZ4 block can grow at most about 255-fold; a larger claimed output is damage, not data.
void checkLz4Sizes(int64_t compressed, int64_t uncompressed, const char* what) {
  // The 16 spare bytes leave room for very small blocks: 100 compressed bytes may claim at most
  // 25516. The product is taken in 64 bits, so a large compressed size cannot wrap.
  if (uncompressed < 0 || uncompressed > compressed * 255 + 16)
    fail(std::string(what) + ": uncompressed size " + std::to_string(uncompressed) + " does not fit " +
         std::to_string(compressed) + " compressed bytes");
}

// An entry's offset and size as read, in 64 bits: one that does not lie wholly inside the
// available bytes is refused rather than cut or wrapped to some other place.
void checkEntry(const std::string& name, int64_t offset, int64_t size, int64_t available) {
  // Written as a subtraction because offset + size could overflow. With 100 bytes available,
  // offset 90 and size 20 fail since 20 > 10; offset 100 with size 0 passes as an empty entry.
  if (offset < 0 || size < 0 || offset > available || size > available - offset)
    fail("entry " + name + " (offset " + std::to_string(offset) + ", size " + std::to_string(size) +
         ") lies outside the " + std::to_string(available) + " data bytes");
}

// Decodes `size` bytes from the next `compressed` bytes of the reader's stream into out; the reader
// ends up directly after the compressed bytes. Output the input does not cover is zero.
void lz4Decode(EndianBinaryReader& reader, int32_t compressed, uint8_t* out, int32_t size) {
  int64_t start = reader.Position();
  Lz4DecoderStream::ReadOnce(reader.BaseStream(), compressed, out, size);
  // Set from the stated length, not from where the decoder stopped, so the next block is read from
  // its own start.
  reader.Position(start + compressed);
}

// Block output is written in full before anything reads it, so growing the buffer need not zero it.
template <class T>
struct UninitializedAllocator : std::allocator<T> {
  // A rebound allocator has to stay this type; falling back to std::allocator would bring the
  // zeroing back.
  template <class U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };
  // Used when the vector grows without a value, as resize(n) does: default initialisation leaves a
  // uint8_t unset. Calls that pass a value go to the overload below.
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
using BlockData = std::vector<uint8_t, UninitializedAllocator<uint8_t>>;

std::shared_ptr<engine::MemoryStream> decompressed(std::shared_ptr<engine::MemoryStream> result, const char* what) {
  // The callbacks are installed from outside this class, so a null result is turned into an error
  // here, before anyone dereferences it.
  if (!result) fail(std::string(what) + " gave no stream");
  return result;
}

std::shared_ptr<engine::MemoryStream> streamDecompress(engine::ByteBuffer bytes) {
  if (!BF::StreamDecompress) fail("no StreamDecompress callback installed for LZMA data");
  auto result = decompressed(BF::StreamDecompress(std::make_shared<engine::MemoryStream>(std::move(bytes))),
                             "StreamDecompress");
  // The callback may hand the stream back positioned at its end, after writing; readers start from
  // the beginning.
  result->setPosition(0);
  return result;
}

engine::ByteBuffer readFile(const std::string& path) {
  engine::WholeFile file(path);
  using Status = engine::WholeFile::Status;
  if (file.status() == Status::ABSENT || file.status() == Status::UNREADABLE) fail("cannot open " + path);
  engine::ByteBuffer bytes;
  if (!file.readAll(bytes, UINT64_MAX)) fail("cannot read " + path);
  return bytes;
}

// The ".lz4" wrapper: a 16-byte little-endian header (U at 4, C at 8) and one LZ4 block.
engine::ByteBuffer unwrapLz4(engine::ByteBuffer file) {
  EndianBinaryReader reader(std::move(file), EndianType::LittleEndian);
  reader.ReadInt32("LZ4 wrapper header");
  int32_t uncompressed = reader.ReadInt32("LZ4 wrapper uncompressed length");
  int32_t compressed = reader.ReadInt32("LZ4 wrapper compressed length");
  reader.ReadInt32("LZ4 wrapper header");
  // Comes before the size check: once the compressed bytes are known to be present, the 255-fold
  // limit ties the allocation below to the real file size.
  reader.Require(compressed, "LZ4 wrapper block");
  checkLz4Sizes(compressed, uncompressed, "LZ4 wrapper");
  engine::ByteBuffer out(static_cast<size_t>(uncompressed));
  lz4Decode(reader, compressed, out.data(), uncompressed);
  return out;
}

}  // namespace

BF::BF(const std::string& fileName) {
  engine::ByteBuffer file = readFile(fileName);
  if (std::filesystem::path(fileName).extension().string() == ".lz4") file = unwrapLz4(std::move(file));
  EndianBinaryReader reader(std::move(file), EndianType::BigEndian);
  readBundle(reader);
}

BF::BF(engine::ByteBuffer filebuffer) {
  // The bytes are taken as the bundle itself; the LZ4 wrapper is undone only for paths.
  EndianBinaryReader reader(std::move(filebuffer), EndianType::BigEndian);
  readBundle(reader);
}

// An unknown signature, or FS_SIGNATURE with a format other than 6, is not an error: the method
// returns with MemoryAssetsFileList empty.
void BF::readBundle(EndianBinaryReader& reader) {
  std::string signature = reader.ReadStringToNull();
  if (signature == WEB_SIGNATURE || signature == RAW_SIGNATURE || signature == ACCENTED_SIGNATURE) {
    format = reader.ReadInt32("format");
    versionPlayer = reader.ReadStringToNull();
    versionEngine = reader.ReadStringToNull();
    if (format <= 5) {
      reader.ReadInt32("header");
    } else if (format == 6) {
      ReadFormat6(reader, true);
      return;
    }
    reader.ReadInt16("header");
    int16_t dataOffset = reader.ReadInt16("data offset");
    reader.ReadInt32("header");
    int32_t levels = reader.ReadInt32("level count");
    // Each level takes 8 bytes, two 32-bit sizes.
    bundle_read::requireCount(reader, levels, 8, "level table");
    int32_t compressedSize = 0;
    for (int32_t i = 0; i < levels; ++i) {
      // Overwritten on each pass, so the last level's value is the one used: levels of 100 and 250
      // leave 250. With no levels it stays 0.
      compressedSize = reader.ReadInt32("level compressed size");
      reader.ReadInt32("level uncompressed size");
    }
    reader.Position(dataOffset);
    if (signature == RAW_SIGNATURE) {
      // Raw data is read in place, so entry offsets count from dataOffset. After decompression the
      // data has a stream of its own and they count from 0.
      getFiles(reader, dataOffset);
      return;
    }
    auto data = streamDecompress(reader.ReadBytesExact(compressedSize, "compressed data"));
    EndianBinaryReader inner(data, EndianType::BigEndian);
    getFiles(inner, 0);
  } else if (signature == FS_SIGNATURE) {
    format = reader.ReadInt32("format");
    versionPlayer = reader.ReadStringToNull();
    versionEngine = reader.ReadStringToNull();
    if (format == 6) ReadFormat6(reader, false);
  }
}

void BF::getFiles(EndianBinaryReader& reader, int32_t offset) {
  int32_t count = reader.ReadInt32("entry count");
  bundle_read::requireCount(reader, count, 9, "directory");  // name terminator, offset and size at least
  for (int32_t i = 0; i < count; ++i) {
    std::string name = reader.ReadStringToNull();
    const int64_t at = int64_t{offset} + reader.ReadInt32("entry offset");
    int32_t size = reader.ReadInt32("entry size");
    checkEntry(name, at, size, reader.Length());
    int64_t next = reader.Position();
    // The entry's bytes lie elsewhere in the stream, so the reader jumps there and then returns to
    // the saved place for the next directory row.
    reader.Position(at);
    MemoryAssetsFileList.emplace_back(std::move(name), reader.ReadBytesExact(size, "entry data"));
    reader.Position(next);
  }
}

void BF::ReadFormat6(EndianBinaryReader& reader, bool padding) {
  reader.ReadInt64("bundle size");
  int32_t infoCompressed = reader.ReadInt32("blocks-info compressed size");
  int32_t infoSize = reader.ReadInt32("blocks-info uncompressed size");
  uint32_t flags = reader.ReadUInt32("flags");
  if (padding) reader.ReadByte("padding");

  // The blocks-info, raw.
  engine::ByteBuffer info;
  // Flag 0x80 puts the blocks-info at the end of the file. The reader then goes back to just after
  // the header, where the blocks start; otherwise they follow the blocks-info directly.
  if (flags & 0x80) {
    int64_t back = reader.Position();
    if (infoCompressed < 0 || infoCompressed > reader.Length()) reader.Fail("blocks-info at the end");
    reader.Position(reader.Length() - infoCompressed);
    info = reader.ReadBytesExact(infoCompressed, "blocks-info");
    reader.Position(back);
  } else {
    info = reader.ReadBytesExact(infoCompressed, "blocks-info");
  }

  std::shared_ptr<engine::MemoryStream> infoStream;
  // The low six bits choose the compression. Flags 0xC3, for example, mean blocks-info at the end
  // (0x80) and LZ4 (0xC3 & 0x3F = 3). Values other than 1, 2 and 3 are taken as stored bytes.
  switch (flags & 0x3F) {
    case 1:
      infoStream = streamDecompress(std::move(info));
      break;
    case 2:
    case 3: {
      checkLz4Sizes(infoCompressed, infoSize, "blocks-info");
      EndianBinaryReader packed(std::move(info), EndianType::BigEndian);
      engine::ByteBuffer out(static_cast<size_t>(infoSize));
      lz4Decode(packed, infoCompressed, out.data(), infoSize);
      infoStream = std::make_shared<engine::MemoryStream>(std::move(out));
      break;
    }
    default:
      infoStream = std::make_shared<engine::MemoryStream>(std::move(info));
  }

  EndianBinaryReader blocksInfo(infoStream, EndianType::BigEndian);
  blocksInfo.Position(16);
  struct Block {
    int32_t size, compressed;
    uint16_t flags;
  };
  int32_t blockCount = blocksInfo.ReadInt32("block count");
  bundle_read::requireCount(blocksInfo, blockCount, 10, "block table");
  // The clamp keeps a negative count from turning into a huge size_t.
  std::vector<Block> blocks(static_cast<size_t>(std::max(blockCount, 0)));
  int64_t expected = 0, stored = 0;
  for (Block& b : blocks) {
    b.size = blocksInfo.ReadInt32("block uncompressed size");
    b.compressed = blocksInfo.ReadInt32("block compressed size");
    b.flags = blocksInfo.ReadUInt16("block flags");
    if (b.size < 0 || b.compressed < 0) fail("negative block size");
    int kind = b.flags & 0x3F;
    if (kind == 2 || kind == 3) checkLz4Sizes(b.compressed, b.size, "block");
    // Sums only output bounded by bytes in the file. An LZMA block's claimed size has no such
    // bound, so it adds 0 and the buffer grows when that block is decoded. An LZ4 block of 1000
    // bytes, a stored one of 300 and an LZMA one claiming 5000 give 1300.
    expected += kind == 2 || kind == 3 ? b.size : kind == 1 ? 0 : b.compressed;
    stored += b.compressed;
  }
  // All block bytes must be present before the output buffer is reserved.
  reader.Require(stored, "blocks");
  int32_t entryCount = blocksInfo.ReadInt32("entry count");
  bundle_read::requireCount(blocksInfo, entryCount, 21, "entry table");  // 20 bytes of numbers and a name terminator

  // Blocks, one after another into one buffer.
  BlockData data;
  data.reserve(static_cast<size_t>(expected));
  for (const Block& b : blocks) {
    size_t at = data.size();
    switch (b.flags & 0x3F) {
      case 1: {
        if (!StreamDecompressSize) fail("no StreamDecompressSize callback installed for LZMA blocks");
        auto out = decompressed(
            StreamDecompressSize(std::make_shared<engine::MemoryStream>(reader.ReadBytesExact(b.compressed, "block")), b.size),
            "StreamDecompressSize");
        out->setPosition(0);
        // Longer output is accepted, but only the first b.size bytes are copied; shorter output
        // would leave unset bytes in the buffer.
        if (out->length() < b.size) fail("LZMA block gave fewer than " + std::to_string(b.size) + " bytes");
        data.resize(at + static_cast<size_t>(b.size));
        out->read(data.data() + at, static_cast<size_t>(b.size));
        break;
      }
      case 2:
      case 3:
        data.resize(at + static_cast<size_t>(b.size));
        // The pointer is taken after resize, which may have moved the buffer.
        lz4Decode(reader, b.compressed, data.data() + at, b.size);
        break;
      default:
        // A stored block's length is its compressed size; b.size is not used.
        data.resize(at + static_cast<size_t>(b.compressed));
        reader.ReadInto(data.data() + at, b.compressed, "block");
    }
  }

  for (int32_t i = 0; i < entryCount; ++i) {
    int64_t offset = blocksInfo.ReadInt64("entry offset");
    int64_t size = blocksInfo.ReadInt64("entry size");
    blocksInfo.ReadInt32("entry flags");
    std::string name = blocksInfo.ReadStringToNull();
    // Offsets refer to the joined output of all blocks, so an entry may cross a block border:
    // after blocks of 100 and 50 bytes, offset 90 with size 20 takes 10 bytes from each.
    checkEntry(name, offset, size, static_cast<int64_t>(data.size()));
    auto first = data.begin() + static_cast<std::ptrdiff_t>(offset);
    MemoryAssetsFileList.emplace_back(std::move(name), engine::ByteBuffer(first, first + static_cast<std::ptrdiff_t>(size)));
  }
}
