// Test packages: zip files written with libzip from (entry name, content) pairs, and byte patching of
// an entry's recorded sizes for damaged-package cases.
#pragma once
#include <zip.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/TestSupport.h"

namespace package_fixture {

struct PackageEntry {
  std::string name;
  std::string content;
  bool stored = false;  // uncompressed instead of deflated
};

inline void writePackage(const std::filesystem::path& file, const std::vector<PackageEntry>& entries) {
  int error = 0;
  zip_t* zip = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!zip) throw std::runtime_error("cannot create " + file.string());
  for (const PackageEntry& e : entries) {
    zip_source_t* src = zip_source_buffer(zip, e.content.data(), e.content.size(), 0);
    zip_int64_t index = src ? zip_file_add(zip, e.name.c_str(), src, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
      zip_source_free(src);
      zip_discard(zip);
      throw std::runtime_error("cannot add " + e.name);
    }
    zip_set_file_compression(zip, zip_uint64_t(index), e.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
  }
  if (zip_close(zip) != 0) {
    zip_discard(zip);
    throw std::runtime_error("cannot write " + file.string());
  }
}

// Content of a given length that deflates well but is not uniform.
inline std::string patterned(size_t length, char seed = 'a') {
  std::string s(length, '\0');
  for (size_t i = 0; i < length; ++i) s[i] = char(seed + (i * 7 + i / 251) % 26);
  return s;
}

// Rewrites the uncompressed size that the central directory and the local header record for the
// entry, leaving its data as it is.
inline void patchUncompressedSize(const std::filesystem::path& file, const std::string& name, uint32_t size) {
  std::string bytes = testing_support::readFile(file);
  auto patch = [&](const char* signature, size_t nameLengthAt, size_t headerSize, size_t sizeAt) {
    for (size_t at = bytes.find(signature); at != std::string::npos; at = bytes.find(signature, at + 1)) {
      uint16_t nameLength = uint16_t(uint8_t(bytes[at + nameLengthAt]) | uint8_t(bytes[at + nameLengthAt + 1]) << 8);
      if (bytes.compare(at + headerSize, nameLength, name) != 0 || nameLength != name.size()) continue;
      for (int i = 0; i < 4; ++i) bytes[at + sizeAt + i] = char((size >> (8 * i)) & 0xff);
    }
  };
  patch("PK\x01\x02", 28, 46, 24);  // central directory
  patch("PK\x03\x04", 26, 30, 22);  // local header
  testing_support::writeFile(file, bytes);
}

// Overwrites a run of bytes in the middle of the entry's stored data.
inline void corruptData(const std::filesystem::path& file, const std::string& name) {
  std::string bytes = testing_support::readFile(file);
  auto u16 = [&](size_t at) { return size_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8); };
  auto u32 = [&](size_t at) { return size_t(u16(at) | u16(at + 2) << 16); };
  for (size_t at = bytes.find("PK\x03\x04"); at != std::string::npos; at = bytes.find("PK\x03\x04", at + 1)) {
    if (u16(at + 26) != name.size() || bytes.compare(at + 30, name.size(), name) != 0) continue;
    size_t data = at + 30 + u16(at + 26) + u16(at + 28);
    size_t length = u32(at + 18);
    for (size_t i = length / 4; i < length / 2; ++i) bytes[data + i] = char(0xff);
    testing_support::writeFile(file, bytes);
    return;
  }
  throw std::runtime_error("no entry " + name);
}

}  // namespace package_fixture
