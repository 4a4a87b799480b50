// A zip file as a package source: an index of its file entries built once at opening, and streams
// over entries. Directory entries and entries larger than INT64_MAX bytes are left out; a duplicated
// name keeps its first entry.
//
// The reader is ours over zlib (stored and deflated entries, zip64, CRC checked at each entry's end),
// not libzip: libzip brings libcrypto and libbz2 into every start, and a package needs neither.
// libzip stays for what needs it: writing packages and script archives with passwords.
//
// Threads: the index never changes after opening and reads are positioned reads of one descriptor,
// so no call takes a lock; each stream keeps its own position and inflater.
#pragma once
#include <unordered_map>

#include "platform/source/PackageSource.h"
#include "platform/source/ZipDirectory.h"

namespace source {

class ZipSource : public PackageSource, public std::enable_shared_from_this<ZipSource> {
 public:
  // Throws SourceError when the file is missing or not a readable zip.
  static std::shared_ptr<ZipSource> open(const std::string& path);
  ~ZipSource() override;
  ZipSource(const ZipSource&) = delete;
  ZipSource& operator=(const ZipSource&) = delete;

  const std::string& path() const override { return path_; }
  std::optional<EntryInfo> find(std::string_view name) const override;
  std::unique_ptr<EntryStream> openEntry(std::string_view name) const override;

 private:
  friend class ZipStream;
  explicit ZipSource(std::string path) : path_(std::move(path)) {}
  bool readAt(uint64_t offset, uint8_t* out, size_t n) const;
  struct Entry {
    ZipRecord record;
    EntryInfo info;
  };
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
  };
  std::string path_;
  int fd_ = -1;
  uint64_t size_ = 0;
  std::unordered_map<std::string, Entry, NameHash, std::equal_to<>> entries_;
};

}  // namespace source
