// Byte buffers shared between producers and holders.
// A buffer may be longer than its content: the valid length travels beside it. Shared ownership lets a
// producer drop or replace its buffer while a holder still reads the old one. A buffer that scripts
// hold keeps its length: they index its bytes in place.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

using ByteBuffer = std::vector<uint8_t>;
using Bytes = std::shared_ptr<ByteBuffer>;  // null stands for "no buffer"

inline Bytes makeBytes(size_t length) { return std::make_shared<ByteBuffer>(length); }

inline Bytes bytesFrom(std::string_view text) {
  return std::make_shared<ByteBuffer>(text.begin(), text.end());
}

inline std::string_view asText(const ByteBuffer& bytes, size_t length) {
  return {reinterpret_cast<const char*>(bytes.data()), length < bytes.size() ? length : bytes.size()};
}

}  // namespace engine
