/*
 * Decodes a zip file's directory through a caller's read callback. The end record is searched for
 * in the tail of the file, and the zip64 end record is consulted when a plain field is at its
 * limit. The directory it describes is then read in one piece and walked record by record. The
 * start of an entry's data is worked out separately, on request, because it depends on the local
 * header. Nothing is kept between calls, and a structure that does not fit the file or itself ends
 * in a SourceError.
 */
#include "platform/source/ZipDirectory.h"

#include <algorithm>
#include <cstring>

#include "platform/source/PackageSource.h"

namespace source {

namespace {

// Signatures are written as u32 reads them: the bytes 50 4b 05 06 in the file give 0x06054b50.
constexpr uint32_t END_SIGNATURE = 0x06054b50;
constexpr uint32_t END64_SIGNATURE = 0x06064b50;
constexpr uint32_t LOCATOR64_SIGNATURE = 0x07064b50;
constexpr uint32_t CENTRAL_SIGNATURE = 0x02014b50;
constexpr uint32_t LOCAL_SIGNATURE = 0x04034b50;
// These sizes cover the fixed part of each record; names, extra fields and comments come on top.
constexpr size_t END_SIZE = 22;
constexpr size_t LOCATOR64_SIZE = 20;
constexpr size_t END64_SIZE = 56;
constexpr size_t CENTRAL_SIZE = 46;
constexpr size_t LOCAL_SIZE = 30;
constexpr size_t MAX_COMMENT = 0xFFFF;

// Little-endian fields of a record already read whole; every offset is checked by the caller's sizes.
class Fields {
 public:
  Fields(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  // The bytes 34 12 give 0x1234. A field past the end reads as 0 instead of touching memory
  // outside the record, and the wider reads are built on this one.
  uint16_t u16(size_t at) const { return at + 2 <= size_ ? uint16_t(data_[at] | data_[at + 1] << 8) : 0; }
  uint32_t u32(size_t at) const { return uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16; }
  uint64_t u64(size_t at) const { return uint64_t(u32(at)) | uint64_t(u32(at + 4)) << 32; }

 private:
  const uint8_t* data_;
  size_t size_;
};

[[noreturn]] void fail(const std::string& path, const char* reason) {
  throw SourceError("cannot open " + path + ": " + reason, reason);
}

struct Directory {
  uint64_t offset = 0;
  uint64_t size = 0;
  uint64_t entries = 0;
};

// The zip64 end record that the locator before the plain end record points at, when there is one.
void readZip64End(const ReadAt& read, uint64_t endAt, uint64_t fileSize, const std::string& path, Directory& dir) {
  // Without a locator the plain values stand, and findDirectory's range check decides whether they
  // are usable. Once its signature is found, a bad zip64 record is an error.
  if (endAt < LOCATOR64_SIZE) return;
  uint8_t locator[LOCATOR64_SIZE];
  if (!read(endAt - LOCATOR64_SIZE, locator, sizeof locator)) return;
  Fields l(locator, sizeof locator);
  if (l.u32(0) != LOCATOR64_SIGNATURE) return;
  const uint64_t at = l.u64(8);
  uint8_t end[END64_SIZE];
  // The size test comes first so that the subtraction cannot wrap; comparing this way also avoids
  // adding to an offset taken from the file.
  if (fileSize < END64_SIZE || at > fileSize - END64_SIZE || !read(at, end, sizeof end)) fail(path, "Zip archive inconsistent");
  Fields e(end, sizeof end);
  if (e.u32(0) != END64_SIGNATURE) fail(path, "Zip archive inconsistent");
  dir.entries = e.u64(32);
  dir.size = e.u64(40);
  dir.offset = e.u64(48);
}

// The last end record whose directory fits before it (a comment may hold stray signatures).
Directory findDirectory(const ReadAt& read, uint64_t fileSize, const std::string& path) {
  if (fileSize < END_SIZE) fail(path, "Not a zip archive");
  // The comment length is a 16-bit field, so the end record starts at most 22 + 65535 = 65557
  // bytes before the end.
  const size_t tail = size_t(std::min<uint64_t>(fileSize, END_SIZE + MAX_COMMENT));
  std::vector<uint8_t> bytes(tail);
  if (!read(fileSize - tail, bytes.data(), tail)) fail(path, "Not a zip archive");
  // Goes backwards from the last place a whole end record fits. The decrement happens before the
  // body, so a 22-byte file is tried once, at i = 0.
  for (size_t i = tail - END_SIZE + 1; i-- > 0;) {
    Fields f(bytes.data() + i, tail - i);
    if (f.u32(0) != END_SIGNATURE || i + END_SIZE + f.u16(20) > tail) continue;
    const uint64_t endAt = fileSize - tail + i;
    Directory dir{f.u32(16), f.u32(12), f.u16(10)};
    // A field of all ones means that the real value is in the zip64 record.
    if (dir.offset == 0xFFFFFFFF || dir.size == 0xFFFFFFFF || dir.entries == 0xFFFF) readZip64End(read, endAt, fileSize, path, dir);
    // Offset is compared first, so the subtraction cannot wrap. A candidate that fails is taken
    // for stray bytes and the search goes on.
    if (dir.offset > endAt || dir.size > endAt - dir.offset) continue;
    return dir;
  }
  fail(path, "Not a zip archive");
}

// A zip64 extra field replaces, in order, the fields whose 32-bit value is all ones.
void applyZip64(Fields extra, size_t length, ZipRecord& r, bool wideSize, bool wideCompressed, bool wideOffset,
                const std::string& path) {
  for (size_t at = 0; at + 4 <= length;) {
    const uint16_t id = extra.u16(at), size = extra.u16(at + 2);
    if (at + 4 + size > length) fail(path, "Zip archive inconsistent");
    if (id == 0x0001) {
      size_t field = at + 4;
      const size_t end = field + size;
      // Only the wide fields are present, packed without gaps: if just size and offset are wide,
      // the offset is the second 8-byte value, not the third.
      auto take = [&](uint64_t& value) {
        if (field + 8 > end) fail(path, "Zip archive inconsistent");
        value = extra.u64(field);
        field += 8;
      };
      if (wideSize) take(r.size);
      if (wideCompressed) take(r.compressedSize);
      if (wideOffset) take(r.localHeader);
      return;
    }
    at += 4 + size;
  }
  // A field was all ones but no zip64 block supplied its value.
  if (wideSize || wideCompressed || wideOffset) fail(path, "Zip archive inconsistent");
}

}  // namespace

std::vector<ZipRecord> readZipDirectory(const ReadAt& read, uint64_t fileSize, const std::string& path) {
  const Directory dir = findDirectory(read, fileSize, path);
  // Each record takes at least CENTRAL_SIZE bytes: a stated count beyond that is a lie.
  if (dir.entries > dir.size / CENTRAL_SIZE) fail(path, "Zip archive inconsistent");
  // findDirectory has made sure that the directory lies inside the file, so this allocation is no
  // larger than the file.
  std::vector<uint8_t> bytes(size_t(dir.size));
  if (dir.size > 0 && !read(dir.offset, bytes.data(), bytes.size())) fail(path, "Zip archive inconsistent");

  std::vector<ZipRecord> records;
  records.reserve(size_t(dir.entries));
  size_t at = 0;
  for (uint64_t i = 0; i < dir.entries; ++i) {
    // The subtraction cannot wrap, since at only advances by totals already found to fit.
    if (bytes.size() - at < CENTRAL_SIZE) fail(path, "Zip archive inconsistent");
    Fields f(bytes.data() + at, bytes.size() - at);
    if (f.u32(0) != CENTRAL_SIGNATURE) fail(path, "Zip archive inconsistent");
    const size_t nameLength = f.u16(28), extraLength = f.u16(30), commentLength = f.u16(32);
    const size_t total = CENTRAL_SIZE + nameLength + extraLength + commentLength;
    if (bytes.size() - at < total) fail(path, "Zip archive inconsistent");
    ZipRecord r;
    r.flags = f.u16(8);
    r.method = f.u16(10);
    r.crc = f.u32(16);
    r.compressedSize = f.u32(20);
    r.size = f.u32(24);
    r.localHeader = f.u32(42);
    r.name.assign(reinterpret_cast<const char*>(bytes.data() + at + CENTRAL_SIZE), nameLength);
    // The three flags are computed from the plain 32-bit values before the call, which then
    // overwrites those fields in r.
    applyZip64(Fields(bytes.data() + at + CENTRAL_SIZE + nameLength, extraLength), extraLength, r,
               r.size == 0xFFFFFFFF, r.compressedSize == 0xFFFFFFFF, r.localHeader == 0xFFFFFFFF, path);
    records.push_back(std::move(r));
    at += total;
  }
  return records;
}

uint64_t zipDataOffset(const ReadAt& read, const ZipRecord& record, uint64_t fileSize, const std::string& path) {
  uint8_t local[LOCAL_SIZE];
  if (record.localHeader > fileSize || fileSize - record.localHeader < LOCAL_SIZE ||
      !read(record.localHeader, local, sizeof local))
    fail(path, "Zip archive inconsistent");
  Fields f(local, sizeof local);
  if (f.u32(0) != LOCAL_SIGNATURE) fail(path, "Zip archive inconsistent");
  // The local header states its own name and extra lengths, and these count, not the directory's.
  // With the header at 1000, a 10-byte name and 28 extra bytes, data starts at 1000 + 30 + 10 + 28
  // = 1068.
  const uint64_t data = record.localHeader + LOCAL_SIZE + f.u16(26) + f.u16(28);
  if (data > fileSize || fileSize - data < record.compressedSize) fail(path, "Zip archive inconsistent");
  return data;
}

}  // namespace source
