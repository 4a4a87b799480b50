// Buffer and stream compression in the LZMA container with the helper's settings (8 MiB dictionary,
// 128 fast bytes, marker 5D 00 00 80 00): what the script file loader, the bundle reader and the
// scripts use. Class-wide and stateless apart from its fixed settings.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "platform/engine/Bytes.h"
#include "platform/engine/MemoryStream.h"

class SevenZipHelper {
 public:
  enum class CoderPropID { DictionarySize, PosStateBits, LitContextBits, LitPosBits, Algorithm, NumFastBytes, MatchFinder, EndMarker };
  using PropertyValue = std::variant<int32_t, std::string, bool>;

  static constexpr int32_t dictionary = 1 << 23;
  static constexpr bool eos = false;
  static const std::array<CoderPropID, 8> propIDs;
  static const std::array<PropertyValue, 8> properties;

  static engine::Bytes Compress(const engine::ByteBuffer& input);
  // The input may be longer than the container; what follows it is not read.
  static engine::Bytes Decompress(const engine::ByteBuffer& input);
  // The same over the first `length` bytes only (for reused buffers longer than their content).
  static engine::Bytes Decompress(const engine::ByteBuffer& input, size_t length);
  // Decodes the container at the start of the stream (whatever its position); the result is at 0.
  static std::shared_ptr<engine::MemoryStream> StreamDecompress(engine::MemoryStream& input);
  // The stream holds 5 properties bytes and a raw stream of outSize decoded bytes (-1: to the end marker).
  static std::shared_ptr<engine::MemoryStream> StreamDecompress(engine::MemoryStream& input, int64_t outSize);

  static bool isCompress(const engine::Bytes& bytes);
  // Only the first `length` bytes count (for reused buffers longer than their content).
  static bool isCompress(const engine::ByteBuffer& bytes, size_t length);
};
