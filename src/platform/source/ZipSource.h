// A zip file as a package source: an index of its file entries built once at opening, and streams
// over entries. Directory entries and entries larger than INT64_MAX bytes are left out; a duplicated
// name keeps its first entry.
//
// Threads: the index never changes after opening, so lookups take no lock. A libzip handle is not
// thread-safe: opening a stream and every read of one take the source's mutex, a bounded chunk at a
// time, so a long read on one thread does not hold another's short one for long.
#pragma once
#include <mutex>
#include <unordered_map>

#include "platform/source/PackageSource.h"

struct zip;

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
  struct Entry {
    uint64_t index;
    EntryInfo info;
  };
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
  };
  std::string path_;
  zip* zip_ = nullptr;
  mutable std::mutex mutex_;  // every libzip call on zip_
  std::unordered_map<std::string, Entry, NameHash, std::equal_to<>> entries_;
};

}  // namespace source
