// An in-memory byte stream with a read/write position, the language library's memory stream that
// scripts reach as Std.MemoryStream and that the LZMA stream decoders take and give. Its state sits in
// one plain struct that scripts read and write directly (see platform/script/MemoryStream_lua.cpp).
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>

#include "platform/engine/Bytes.h"

namespace engine {

class MemoryStream {
 public:
  // Shared with the script side field for field: the bytes, how many are content, how many fit, and
  // the position. Bytes past the length are zero.
  struct State {
    uint8_t* data;
    int64_t length;
    int64_t capacity;
    int64_t position;
  };

  MemoryStream() { track(); }
  explicit MemoryStream(engine::ByteBuffer bytes) : storage_(std::move(bytes)) {
    state_.length = static_cast<int64_t>(storage_.size());
    track();
  }
  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;

  int64_t length() const { return state_.length; }
  int64_t position() const { return state_.position; }
  void setPosition(int64_t position) { state_.position = std::max<int64_t>(0, position); }

  // Reads up to count bytes at the position; returns how many were read (0 at the end).
  size_t read(uint8_t* out, size_t count) {
    if (state_.position >= state_.length) return 0;
    size_t n = std::min(count, static_cast<size_t>(state_.length - state_.position));
    std::memcpy(out, state_.data + state_.position, n);
    state_.position += static_cast<int64_t>(n);
    return n;
  }
  // Writes at the position, growing the stream as needed.
  void write(const uint8_t* in, size_t count) {
    const int64_t end = state_.position + static_cast<int64_t>(count);
    if (end > state_.capacity && !reserve(end)) throw std::bad_alloc();
    if (count) std::memcpy(state_.data + state_.position, in, count);
    state_.position = end;
    state_.length = std::max(state_.length, end);
  }
  // Room for at least `capacity` bytes (doubling, so that many small writes stay linear); false when
  // memory runs out.
  bool reserve(int64_t capacity) noexcept {
    if (capacity <= state_.capacity) return true;
    try {
      storage_.resize(static_cast<size_t>(std::max(capacity, state_.capacity * 2)));
    } catch (const std::exception&) {
      return false;
    }
    track();
    return true;
  }
  // The bytes become the whole content, positioned at 0.
  void replace(engine::ByteBuffer bytes) {
    storage_ = std::move(bytes);
    state_.length = static_cast<int64_t>(storage_.size());
    state_.position = 0;
    track();
  }
  // The whole content (independent of the position).
  std::span<const uint8_t> buffer() const { return {state_.data, static_cast<size_t>(state_.length)}; }
  // A copy of the content.
  engine::Bytes toArray() const {
    auto content = buffer();
    return std::make_shared<engine::FixedBuffer>(content.begin(), content.end());
  }
  State& state() { return state_; }

 private:
  void track() {
    state_.data = storage_.data();
    state_.capacity = static_cast<int64_t>(storage_.size());
  }

  engine::ByteBuffer storage_;  // its size is the capacity
  State state_{};
};

}  // namespace engine
