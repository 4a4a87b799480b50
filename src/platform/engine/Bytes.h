// Byte buffers shared between producers and holders.
// A buffer may be longer than its content: the valid length travels beside it. Shared ownership lets a
// producer drop or replace its buffer while a holder still reads the old one.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Bytes being built: grows as needed.
using ByteBuffer = std::vector<uint8_t>;

class FixedBuffer;
using Bytes = std::shared_ptr<FixedBuffer>;  // null stands for "no buffer"

// A shared buffer, whose length is fixed when it is made. Rule: a buffer that scripts hold never
// resizes (a byte array indexes it in place, through the pointer and length it took when it was
// handed over), so this type has no way to resize or reassign it: build a ByteBuffer and move it in,
// or make a new buffer.
class FixedBuffer {
 public:
  using value_type = uint8_t;
  FixedBuffer() = default;
  explicit FixedBuffer(size_t length) : bytes_(length) {}
  FixedBuffer(size_t length, uint8_t value) : bytes_(length, value) {}
  FixedBuffer(std::initializer_list<uint8_t> bytes) : bytes_(bytes) {}
  template <class It>
  FixedBuffer(It first, It last) : bytes_(first, last) {}
  explicit FixedBuffer(ByteBuffer&& bytes) : bytes_(std::move(bytes)) {}
  explicit FixedBuffer(const ByteBuffer& bytes) : bytes_(bytes) {}
  // A copy is a new buffer; nothing assigns to one or moves its bytes out.
  FixedBuffer(const FixedBuffer&) = default;
  FixedBuffer& operator=(const FixedBuffer&) = delete;

  uint8_t* data() { return bytes_.data(); }
  const uint8_t* data() const { return bytes_.data(); }
  size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  uint8_t* begin() { return bytes_.data(); }
  uint8_t* end() { return bytes_.data() + bytes_.size(); }
  const uint8_t* begin() const { return bytes_.data(); }
  const uint8_t* end() const { return bytes_.data() + bytes_.size(); }
  uint8_t& operator[](size_t i) { return bytes_[i]; }
  const uint8_t& operator[](size_t i) const { return bytes_[i]; }
  // Read as a vector, for code that takes one.
  const ByteBuffer& vector() const { return bytes_; }
  operator const ByteBuffer&() const { return bytes_; }
  const uint8_t& at(size_t i) const { return bytes_.at(i); }
  bool operator==(const FixedBuffer& other) const { return bytes_ == other.bytes_; }
  bool operator==(const ByteBuffer& other) const { return bytes_ == other; }

  // The bytes of a buffer that nothing else holds, moved out (no script can hold it then); a copy
  // of a shared one.
  friend ByteBuffer takeOrCopy(Bytes bytes);

 private:
  ByteBuffer bytes_;
};

inline ByteBuffer takeOrCopy(Bytes bytes) {
  if (!bytes) return {};
  if (bytes.use_count() == 1) return std::move(bytes->bytes_);
  return bytes->bytes_;
}

inline Bytes makeBytes(size_t length) { return std::make_shared<FixedBuffer>(length); }
inline Bytes bytesFrom(ByteBuffer&& bytes) { return std::make_shared<FixedBuffer>(std::move(bytes)); }

inline Bytes bytesFrom(std::string_view text) {
  return std::make_shared<FixedBuffer>(text.begin(), text.end());
}

inline std::string_view asText(std::span<const uint8_t> bytes, size_t length) {
  return {reinterpret_cast<const char*>(bytes.data()), length < bytes.size() ? length : bytes.size()};
}

}  // namespace engine
