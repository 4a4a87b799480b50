// The MD5 message digest of RFC 1321, for the file utilities' text digest.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

class Md5 {
 public:
  static std::array<uint8_t, 16> digest(const uint8_t* data, size_t length);
  // 32 lower-case hexadecimal digits, first byte first.
  static std::string hex(const uint8_t* data, size_t length);
};
