/*
 * Completes queued loads of files and package entries on the thread that calls poll(). load() only
 * queues a request; a later poll() hands it to complete(), which picks a reader by the URL's
 * prefix and stores either the bytes or an error text in the shared UrlLoad. Readers report
 * failure by throwing, and complete() turns that into the load's error, so a bad URL does not stop
 * the other loads. Opened packages stay cached between loads until their time or size on disk
 * changes.
 */
#include "platform/engine/UrlLoader.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "platform/engine/HostError.h"
#include "platform/engine/WholeFile.h"
#include "platform/source/PackageSource.h"

namespace engine {
namespace {

constexpr std::string_view FILE_SCHEME = "file://";
constexpr std::string_view JAR_SCHEME = "jar:file://";
constexpr std::string_view ENTRY_SEPARATOR = "!/";
constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";
// A load is held in memory whole; anything larger is a broken or hostile input.
constexpr uint64_t MAXIMUM_LOAD_SIZE = uint64_t(2) << 30;

// substr() clamps to the text's length, so a text shorter than the prefix simply compares unequal.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

void checkSize(uint64_t size, const std::string& what) {
  if (size > MAXIMUM_LOAD_SIZE)
    throw HostError(what + " is too large: " + std::to_string(size) + " bytes (the limit is 2 GiB)");
}

// Closes the file on every way out.
ByteBuffer readFile(const std::string& path) {
  WholeFile file(path);
  if (!file.open()) throw HostError("Couldn't open file " + path + ": " + file.reason());
  checkSize(file.length(), "File " + path);
  ByteBuffer bytes;
  if (file.readAll(bytes, MAXIMUM_LOAD_SIZE)) return bytes;
  // The file passed the limit while being read. This call is certain to throw and gives the same
  // message as the first check, with 2147483649 bytes standing for "over the limit"; the throw
  // below is left for real read errors.
  if (file.tooLarge()) checkSize(MAXIMUM_LOAD_SIZE + 1, "File " + path);
  throw HostError("Couldn't read file " + path + ": " + file.reason());
}

ByteBuffer readEntry(const source::PackageSource& package, const std::string& entry) {
  std::string where = "entry " + entry + " of package " + package.path();
  auto info = package.find(entry);
  if (!info) throw HostError("Couldn't find entry " + entry + " in package " + package.path());
  // Checked before the buffer is allocated, so an oversized stated size costs no memory.
  checkSize(uint64_t(info->size), "The " + where);

  ByteBuffer bytes(static_cast<size_t>(info->size));
  try {
    auto stream = package.openEntry(entry);
    size_t total = stream->read(bytes.data(), bytes.size());
    if (total != bytes.size()) throw HostError("Couldn't read " + where + ": the entry is shorter than its stated size");
    // One byte past the stated size: a longer entry is damaged, and reading on to the end lets the
    // zip reader check the checksum.
    uint8_t extra;
    if (stream->read(&extra, 1) != 0) throw HostError("Couldn't read " + where + ": the entry is longer than its stated size");
  } catch (const source::SourceError& e) {
    throw HostError("Couldn't read " + where + ": " + e.reason());
  }
  return bytes;
}

}  // namespace

std::string UrlLoad::text() const {
  std::string_view view = asText(*bytes_, bytes_->size());
  if (startsWith(view, BYTE_ORDER_MARK)) view.remove_prefix(BYTE_ORDER_MARK.size());
  return std::string(view);
}

// Swaps in an empty buffer, so bytes() stays non-null; the done flag and the error are kept.
void UrlLoad::release() { bytes_ = makeBytes(0); }

WaitUntil UrlLoad::operator co_await() const {
  // The condition captures this, so the waiting task must keep the UrlLoad alive; poll() also
  // drops a load that nobody else holds.
  return WaitUntil{[this] { return done_; }};
}

struct UrlLoader::Pending {
  std::shared_ptr<UrlLoad> load;
  int64_t startFrame;
};

// The modification time and size taken when the package was opened; openArchive() compares them to
// tell whether the cached package still matches the disk.
struct UrlLoader::Archive {
  std::shared_ptr<source::PackageSource> source;
  std::filesystem::file_time_type modified;
  uintmax_t size = 0;
};

// Defined here because destroying the unique_ptr members needs the complete Pending and Archive
// types, which the header only declares.
UrlLoader::UrlLoader() = default;
UrlLoader::~UrlLoader() = default;

std::shared_ptr<UrlLoad> UrlLoader::load(std::string url) {
  auto load = std::make_shared<UrlLoad>(std::move(url));
  // Stamped with the last polled frame: a load started after poll(7) gets 7, stays queued if 7 is
  // polled again, and completes in poll(8).
  pending_.push_back(std::make_unique<Pending>(Pending{load, frame_}));
  return load;
}

void UrlLoader::poll(int64_t frame) {
  frame_ = frame;
  std::vector<std::unique_ptr<Pending>> waiting;
  // The queue's own pointer is one use, so a count above one means a caller still wants the
  // result. complete() must not start new loads, as that would change pending_ during this loop.
  for (auto& pending : pending_) {
    if (pending->startFrame >= frame) waiting.push_back(std::move(pending));
    else if (pending->load.use_count() > 1) complete(*pending->load);  // nobody holds it: skip the work
  }
  pending_.swap(waiting);
}

UrlLoader::Archive& UrlLoader::openArchive(const std::string& packagePath) {
  std::error_code ec;
  // Testing ec first in the next statement keeps a failure from this call from being overwritten
  // by the later file system calls.
  auto modified = std::filesystem::last_write_time(packagePath, ec);
  // A game folder is read as it is at each load; its own size says nothing.
  uintmax_t size = ec || std::filesystem::is_directory(packagePath, ec) ? 0 : std::filesystem::file_size(packagePath, ec);
  if (ec) throw HostError("Couldn't open package " + packagePath + ": " + ec.message());

  auto& cached = archives_[packagePath];
  if (cached && cached->modified == modified && cached->size == size) return *cached;
  cached.reset();
  std::shared_ptr<source::PackageSource> opened;
  try {
    opened = source::PackageSource::open(packagePath);
  } catch (const source::SourceError& e) {
    // Removes the emptied slot so that no null archive stays in the map; cached dangles from here
    // on, hence the immediate throw.
    archives_.erase(packagePath);
    throw HostError("Couldn't open package " + packagePath + ": " + e.reason());
  }
  cached = std::make_unique<Archive>(Archive{std::move(opened), modified, size});
  return *cached;
}

std::optional<JarEntry> parseJarUrl(std::string_view url) {
  if (!startsWith(url, JAR_SCHEME)) return std::nullopt;
  std::string_view rest = url.substr(JAR_SCHEME.size());
  size_t separator = rest.find(ENTRY_SEPARATOR);
  if (separator == std::string_view::npos || separator + ENTRY_SEPARATOR.size() == rest.size()) return std::nullopt;
  return JarEntry{std::string(rest.substr(0, separator)), std::string(rest.substr(separator + ENTRY_SEPARATOR.size()))};
}

void UrlLoader::complete(UrlLoad& load) {
  std::string_view url = load.url_;
  try {
    if (startsWith(url, JAR_SCHEME)) {
      auto jar = parseJarUrl(url);
      if (!jar) throw HostError("Couldn't load " + load.url_ + ": no package entry after \"!/\"");
      Archive& archive = openArchive(jar->package);
      load.bytes_ = std::make_shared<FixedBuffer>(readEntry(*archive.source, jar->entry));
    } else if (startsWith(url, FILE_SCHEME) || startsWith(url, "/")) {
      std::string path(startsWith(url, FILE_SCHEME) ? url.substr(FILE_SCHEME.size()) : url);
      if (!startsWith(path, "/")) throw HostError("Couldn't load " + load.url_ + ": not an absolute file path");
      load.bytes_ = std::make_shared<FixedBuffer>(readFile(path));
    } else {
      throw HostError("unsupported URL scheme");
    }
  } catch (const std::exception& e) {
    load.bytes_ = makeBytes(0);
    load.error_ = e.what();
  }
  // Set last, on success and failure alike, so a task waiting on the load resumes with its bytes
  // and error already in place.
  load.done_ = true;
}

}  // namespace engine
