// Bytes of log lines waiting for their write. Appending copies into memory the buffer keeps from
// flush to flush: no terminator, no zero fill, no fresh pages once it has grown.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

class LogBuffer {
 public:
  // Room for n more bytes at the end, which count as written from now on.
  char* extend(size_t n) {
    if (capacity_ - size_ < n) grow(size_ + n);
    char* at = data_.get() + size_;
    size_ += n;
    return at;
  }
  void append(const char* bytes, size_t n) { std::copy_n(bytes, n, extend(n)); }
  const char* data() const { return data_.get(); }
  size_t size() const { return size_; }
  std::string_view view() const { return {data_.get(), size_}; }
  void clear() { size_ = 0; }
  void swap(LogBuffer& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

 private:
  void grow(size_t least) {
    size_t capacity = capacity_ ? capacity_ : 4096;
    while (capacity < least) capacity *= 2;
    auto data = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_) std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
  }

  std::unique_ptr<char[]> data_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};
