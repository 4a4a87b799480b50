// Test-only writer of bundle containers of every signature, laid out field by field from the
// container formats, with blocks compressed by the real liblz4 and liblzma encoders, so that the
// readers are checked against bytes they did not make themselves.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/Bytes.h"

namespace bundle_writer {

struct InnerFile {
  std::string name;
  engine::ByteBuffer bytes;
};

// Compression codes of the flags words (low six bits).
enum Codec : uint16_t { kStored = 0, kLzma = 1, kLz4 = 2, kLz4HC = 3 };

// One LZ4 block made by liblz4 (the high-compression encoder when hc).
engine::ByteBuffer lz4Block(const engine::ByteBuffer& data, bool hc = false);
// The LZMA container (properties, 8-byte length, stream) of the project's encoder.
engine::ByteBuffer lzmaContainer(const engine::ByteBuffer& data);
// Properties and raw stream only: the form whose length the reader is told.
engine::ByteBuffer lzmaRaw(const engine::ByteBuffer& data);
// Data compressed with one of the codes (other codes: stored as is).
engine::ByteBuffer compress(const engine::ByteBuffer& data, uint16_t codec);

// A format-6 bundle ("QuarnFS"; "QuarnRaw"/"QuarnWeb" add the padding byte after the flags).
struct Format6 {
  std::string signature = "QuarnFS";
  std::string versionPlayer = "5.x.x";
  std::string versionEngine = "2017.4.3f1";
  uint16_t infoCodec = kLz4;
  bool infoAtEnd = false;  // flags 0x80
  size_t blockSize = 128 * 1024;
  std::vector<uint16_t> blockFlags = {kLz4};  // per block, the last repeated
};
engine::ByteBuffer writeFormat6(const std::vector<InnerFile>& files, const Format6& options = {});

// A level-table bundle ("QuarnWeb", "QuarnRaw" or the eight-ú signature) of format 3 or 5 or >= 7.
struct LevelTable {
  std::string signature = "QuarnWeb";
  int32_t format = 3;
  std::string versionPlayer = "3.x.x";
  std::string versionEngine = "5.6.4p2";
  int32_t levelCount = 1;  // the last level carries the compressed size
};
engine::ByteBuffer writeLevelTable(const std::vector<InnerFile>& files, const LevelTable& options = {});

// The ".lz4" wrapper file around a bundle.
engine::ByteBuffer wrapLz4(const engine::ByteBuffer& bundle);

}  // namespace bundle_writer
