// A read-only zip archive over a memory buffer or a file (libzip), with an optional password:
// entries in archive order, their names, and their uncompressed data in chunks. Failures are raised
// as engine::HostError naming the archive or entry.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/engine/Bytes.h"

struct zip;
struct zip_file;

class ZipReader {
 public:
  // Reads the archive in bytes, which must outlive the reader. An empty password sets none.
  static ZipReader fromBuffer(const engine::ByteBuffer& bytes, const std::string& password);
  static ZipReader fromFile(const std::string& path, const std::string& password);
  // Reads the archive stored as an entry of a package in place, without loading it; none when the
  // entry cannot be read that way (it is compressed in the package zip, or missing). A game folder's
  // entry is a file of its own.
  static std::optional<ZipReader> fromPackageEntry(const std::string& package, const std::string& entry,
                                                   const std::string& password);

  ZipReader(ZipReader&& other) noexcept;
  ZipReader& operator=(ZipReader&& other) noexcept;
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;
  ~ZipReader();

  // Every entry, directories and nameless ones included.
  int64_t entryCount() const;
  // The stored name ("/" or "\" separated; a trailing separator marks a directory).
  std::string entryName(int64_t index) const;

  // The uncompressed data of one entry, read in chunks.
  class Entry {
   public:
    Entry(Entry&& other) noexcept;
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    ~Entry();
    // Up to size bytes; 0 at the end of the entry.
    size_t read(uint8_t* out, size_t size);

   private:
    friend class ZipReader;
    Entry(zip_file* file, std::string name, bool password)
        : file_(file), name_(std::move(name)), password_(password) {}
    zip_file* file_;
    std::string name_;
    bool password_;
  };
  Entry open(int64_t index) const;

  void close();

 private:
  ZipReader(zip* archive, std::string source, bool password, zip* package = nullptr)
      : archive_(archive), package_(package), source_(std::move(source)), password_(password) {}
  zip* archive_ = nullptr;
  zip* package_ = nullptr;  // the package the archive is read from, closed after it
  std::string source_;  // for error texts
  bool password_ = false;
};
