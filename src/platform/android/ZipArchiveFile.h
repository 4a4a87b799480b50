// One zip file as the Android stand-in reads it: an index of its entries built once, and input
// streams over entries. Behind the asset manager (the package) and the expansion zip library (the
// expansion files).
//
// Threads: the index never changes after opening, so lookups take no lock. libzip handles are not
// thread-safe: opening a stream and every read of one take the archive's mutex.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/android/InputStream.h"

struct zip;

namespace android {

class ZipArchiveFile : public std::enable_shared_from_this<ZipArchiveFile> {
 public:
  struct Entry {
    uint64_t index;
    int64_t size;
    bool stored;  // uncompressed: the only kind a file descriptor can be opened on
  };

  // Throws PlatformError when the file is missing or not a readable zip.
  static std::shared_ptr<ZipArchiveFile> open(const std::string& path);
  ~ZipArchiveFile();
  ZipArchiveFile(const ZipArchiveFile&) = delete;
  ZipArchiveFile& operator=(const ZipArchiveFile&) = delete;

  const std::string& path() const { return path_; }
  // Null when there is no such file entry.
  const Entry* find(std::string_view name) const;
  // A stream over the entry's uncompressed bytes. Throws PlatformError when the entry cannot be
  // opened.
  std::unique_ptr<InputStream> openStream(const std::string& name, const Entry& entry);

 private:
  friend class ZipEntryStream;
  explicit ZipArchiveFile(std::string path) : path_(std::move(path)) {}
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
  };
  std::string path_;
  zip* zip_ = nullptr;
  std::mutex mutex_;  // every libzip call on zip_
  std::unordered_map<std::string, Entry, NameHash, std::equal_to<>> entries_;
};

}  // namespace android
