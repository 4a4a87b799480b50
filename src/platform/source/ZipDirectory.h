// The central directory of a zip file, read with nothing but bounds-checked byte reads: every entry's
// name, method, sizes, CRC and where its local header sits (zip64 records included). The package
// reader needs no more than this and zlib, so a game's start does not load a general zip library.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace source {

struct ZipRecord {
  std::string name;
  uint16_t flags = 0;   // bit 0: encrypted
  uint16_t method = 0;  // 0 stored, 8 deflated
  uint32_t crc = 0;
  uint64_t compressedSize = 0;
  uint64_t size = 0;
  uint64_t localHeader = 0;  // offset of the entry's local header
};

// Reads exactly n bytes at offset into out; false when the file has not that many there.
using ReadAt = std::function<bool(uint64_t offset, uint8_t* out, size_t n)>;

// The records in directory order. Throws SourceError with the reason "Not a zip archive" when no end
// record is found, "Zip archive inconsistent" when the directory does not hold together.
std::vector<ZipRecord> readZipDirectory(const ReadAt& read, uint64_t fileSize, const std::string& path);

// Where the entry's data starts, from its local header. Throws SourceError like readZipDirectory.
uint64_t zipDataOffset(const ReadAt& read, const ZipRecord& record, uint64_t fileSize, const std::string& path);

}  // namespace source
