// An in-memory byte stream with a read/write position, the language library's memory stream that
// scripts reach as Std.MemoryStream and that the LZMA stream decoders take and give.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/engine/Bytes.h"

namespace script {

class MemoryStream {
 public:
  MemoryStream() : data_(engine::makeBytes(0)) {}
  explicit MemoryStream(engine::ByteBuffer bytes) : data_(std::make_shared<engine::ByteBuffer>(std::move(bytes))) {}

  int64_t length() const { return static_cast<int64_t>(data_->size()); }
  int64_t position() const { return position_; }
  void setPosition(int64_t position) { position_ = std::max<int64_t>(0, position); }

  // Reads up to count bytes at the position; returns how many were read (0 at the end).
  size_t read(uint8_t* out, size_t count) {
    if (position_ >= length()) return 0;
    size_t n = std::min(count, static_cast<size_t>(length() - position_));
    std::memcpy(out, data_->data() + position_, n);
    position_ += static_cast<int64_t>(n);
    return n;
  }
  // Writes at the position, growing the stream as needed.
  void write(const uint8_t* in, size_t count) {
    size_t end = static_cast<size_t>(position_) + count;
    if (end > data_->size()) data_->resize(end);
    if (count) std::memcpy(data_->data() + position_, in, count);
    position_ = static_cast<int64_t>(end);
  }
  // The whole content (independent of the position).
  const engine::ByteBuffer& buffer() const { return *data_; }
  engine::ByteBuffer& buffer() { return *data_; }
  // A copy of the content.
  engine::Bytes toArray() const { return std::make_shared<engine::ByteBuffer>(*data_); }

 private:
  engine::Bytes data_;
  int64_t position_ = 0;
};

}  // namespace script
