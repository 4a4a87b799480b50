// The LZMA container shared by SevenZipHelper and the LZMA file tools: 5 coder properties bytes, the
// uncompressed length as 8 bytes little-endian (-1 = unknown, the stream then ends with an end
// marker), then the raw LZMA stream. Encoding and bounded decoding over liblzma's raw LZMA1 coder.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/engine/Bytes.h"

struct LzmaEncoderSettings {
  uint32_t dictionary = 1u << 23;
  uint32_t literalContextBits = 3;
  uint32_t literalPosBits = 0;
  uint32_t posBits = 2;
  uint32_t fastBytes = 128;
  bool normalMode = true;  // false: the codec's fast mode
  bool endMarker = false;
};

class LzmaContainer {
 public:
  static constexpr size_t PROPERTIES_SIZE = 5;
  static constexpr size_t LENGTH_SIZE = 8;
  static constexpr size_t HEADER_SIZE = PROPERTIES_SIZE + LENGTH_SIZE;
  static constexpr int64_t UNKNOWN_LENGTH = -1;
  // Output bytes one input byte can possibly stand for. Zeros, the most compressible input, reach
  // about 7,100:1: a 273-byte match costs at least 14 range-coded bits of about 0.022 bits each.
  static constexpr uint64_t MAX_EXPANSION = 8192;

  using Properties = std::array<uint8_t, PROPERTIES_SIZE>;
  static Properties properties(const LzmaEncoderSettings& settings);
  // True when at least 5 of the first `length` bytes exist and they are the given properties.
  static bool hasMarker(const engine::ByteBuffer& bytes, size_t length, const Properties& marker);

  // The whole container of data: properties, length, stream.
  static engine::ByteBuffer encode(const uint8_t* data, size_t size, const LzmaEncoderSettings& settings);

  // Decodes a container at the start of in[0..size); bytes after the stream are not read.
  // consumed (optional) receives how many bytes the container took.
  static engine::ByteBuffer decode(const uint8_t* in, size_t size, size_t* consumed = nullptr);
  // Decodes the raw stream after the 5 properties bytes at in; length -1 decodes to the end marker.
  static engine::ByteBuffer decodeRaw(const uint8_t* in, size_t size, int64_t length, size_t* consumed = nullptr);
};
