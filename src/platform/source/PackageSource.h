// A game's package as its readers see it: file entries by name ("assets/cfg"), their sizes and their
// bytes, from a zip file or from a folder laid out like one. The native package reader, the asset
// manager and the URL loader's package URLs all read through it, so a game runs the same from either.
//
// Threads: every call on a source is safe from any thread; an entry stream is read by one thread at
// a time (not necessarily the one that opened it).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace source {

// What went wrong, as a whole sentence, and the bare reason ("CRC error", "Not a zip archive") for
// callers that word their own sentence.
class SourceError : public std::runtime_error {
 public:
  SourceError(const std::string& message, std::string reason) : std::runtime_error(message), reason_(std::move(reason)) {}
  const std::string& reason() const { return reason_; }

 private:
  std::string reason_;
};

struct EntryInfo {
  int64_t size;  // uncompressed
  bool stored;   // kept uncompressed, so it can be opened as a file descriptor (every file of a folder)
};

class EntryStream {
 public:
  virtual ~EntryStream() = default;
  // Up to `size` bytes into out; fewer only at the end of the entry, 0 there. Throws SourceError when
  // the data cannot be read (damaged, a read error).
  virtual size_t read(uint8_t* out, size_t size) = 0;
  // Moves n bytes (n > 0, at most what is left) forward. Throws SourceError like read.
  virtual void skip(int64_t n) = 0;
};

class PackageSource {
 public:
  // A directory opens as a game folder, anything else as a zip file. Throws SourceError naming the
  // path when it is neither.
  static std::shared_ptr<PackageSource> open(const std::string& path);
  // The entry as a plain file of its own, when the package keeps it as one (a game folder's files),
  // so that it can be read in place; none for a zip's entries and for names that are not there.
  static std::optional<std::string> entryFile(const std::string& path, std::string_view name);

  virtual ~PackageSource() = default;
  virtual const std::string& path() const = 0;
  // None when there is no such file entry.
  virtual std::optional<EntryInfo> find(std::string_view name) const = 0;
  // Throws SourceError when the entry is missing or cannot be opened.
  virtual std::unique_ptr<EntryStream> openEntry(std::string_view name) const = 0;
};

}  // namespace source
