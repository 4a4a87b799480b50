// Test-only byte sink for laying out bundle containers: numbers in either byte order, NUL-terminated
// text, raw bytes, and patching a number written earlier.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/engine/Bytes.h"

namespace bundle_writer {

class ContainerBytes {
 public:
  explicit ContainerBytes(bool bigEndian = true) : big_(bigEndian) {}

  template <class T>
  ContainerBytes& num(T value) {
    uint8_t b[sizeof(T)];
    std::memcpy(b, &value, sizeof(T));
    for (size_t i = 0; i < sizeof(T); ++i) out.push_back(big_ ? b[sizeof(T) - 1 - i] : b[i]);
    return *this;
  }
  ContainerBytes& u8(uint8_t v) { return num(v); }
  ContainerBytes& i16(int16_t v) { return num(v); }
  ContainerBytes& u16(uint16_t v) { return num(v); }
  ContainerBytes& i32(int32_t v) { return num(v); }
  ContainerBytes& u32(uint32_t v) { return num(v); }
  ContainerBytes& i64(int64_t v) { return num(v); }
  ContainerBytes& text(const std::string& s) {  // with its terminating zero
    out.insert(out.end(), s.begin(), s.end());
    out.push_back(0);
    return *this;
  }
  ContainerBytes& bytes(const engine::ByteBuffer& b) {
    out.insert(out.end(), b.begin(), b.end());
    return *this;
  }
  template <class T>
  void patch(size_t at, T value) {
    ContainerBytes tmp(big_);
    tmp.num(value);
    std::memcpy(out.data() + at, tmp.out.data(), sizeof(T));
  }
  size_t size() const { return out.size(); }

  engine::ByteBuffer out;

 private:
  bool big_;
};

}  // namespace bundle_writer
