/*
 * Serves the entries of a zip file as streams of uncompressed bytes. Opening the archive reads its
 * directory once into a map by name, from which lookups are answered; opening an entry reads its
 * local header and starts a stream at its data. A stream shares ownership of the archive, which
 * keeps the descriptor open for as long as the stream lives. Reads give their own file offset, so
 * streams over one descriptor do not move each other's position.
 */
#include "platform/source/ZipSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace source {

namespace {
constexpr uint16_t METHOD_STORED = 0;
constexpr uint16_t METHOD_DEFLATED = 8;
// Compressed bytes read from the file at a time.
constexpr size_t INPUT_CHUNK = 64 * 1024;
}  // namespace

// A single forward pass: next_ and left_ follow the compressed bytes in the file, while crc_
// follows the uncompressed bytes handed out.
class ZipStream : public EntryStream {
 public:
  ZipStream(std::shared_ptr<const ZipSource> archive, const ZipRecord& record, uint64_t data)
      : archive_(std::move(archive)), record_(record), next_(data), left_(record.compressedSize) {
    if (record_.method == METHOD_DEFLATED) {
      // Negative window bits select raw deflate, since zip entries carry no zlib header or
      // trailer.
      if (inflateInit2(&z_, -MAX_WBITS) != Z_OK) throw damaged("Memory allocation failure");
      inflating_ = true;
      // A 300-byte entry gets a 300-byte buffer, a large one 64 KiB.
      input_.resize(size_t(std::min<uint64_t>(left_, INPUT_CHUNK)));
    }
  }
  ~ZipStream() override {
    if (inflating_) inflateEnd(&z_);
  }
  ZipStream(const ZipStream&) = delete;
  ZipStream& operator=(const ZipStream&) = delete;

  size_t read(uint8_t* out, size_t size) override {
    const size_t done = record_.method == METHOD_STORED ? readStored(out, size) : readDeflated(out, size);
    crc_ = crc32_z(crc_, out, done);
    // The sum is complete only at the end of the entry, so bytes from earlier reads have been
    // handed out before a mismatch can be found.
    if (ended_ && checkCrc_ && crc_ != record_.crc) throw damaged("CRC error");
    return done;
  }

  void skip(int64_t n) override {
    if (record_.method == METHOD_STORED) {
      const uint64_t step = std::min<uint64_t>(uint64_t(n), left_);
      next_ += step;
      left_ -= step;
      checkCrc_ = false;  // the skipped bytes were never seen
      return;
    }
    // Compressed data cannot be jumped over, so it is inflated into scratch and dropped. Going
    // through read keeps the CRC complete. Skipping 100000 bytes takes reads of 65536 and 34464.
    std::vector<uint8_t> scratch(size_t(std::min<int64_t>(n, 64 * 1024)));
    for (int64_t left = n; left > 0;) {
      size_t got = read(scratch.data(), size_t(std::min<int64_t>(left, int64_t(scratch.size()))));
      if (got == 0) break;
      left -= int64_t(got);
    }
  }

 private:
  SourceError damaged(const char* why) const {
    return SourceError("cannot read " + record_.name + " in " + archive_->path() + ": " + why, why);
  }

  size_t readStored(uint8_t* out, size_t size) {
    const size_t n = size_t(std::min<uint64_t>(size, left_));
    if (n > 0 && !archive_->readAt(next_, out, n)) throw damaged("Read error");
    next_ += n;
    left_ -= n;
    // Set in the same call that delivers the last byte, so the CRC is checked there. An empty
    // entry ends on its first read.
    ended_ = left_ == 0;
    return n;
  }

  size_t readDeflated(uint8_t* out, size_t size) {
    if (ended_) return 0;
    z_.next_out = out;
    // zlib counts in 32 bits, so a larger request is cut to what avail_out can hold.
    z_.avail_out = uInt(std::min<size_t>(size, UINT32_MAX));
    while (z_.avail_out > 0) {
      // Refilling overwrites the input buffer, so it must wait until zlib has used all of it.
      if (z_.avail_in == 0 && left_ > 0) refill();
      int rc = inflate(&z_, Z_NO_FLUSH);
      if (rc == Z_STREAM_END) {
        ended_ = true;
        break;
      }
      // No progress with every compressed byte given: the stream stops short of its end.
      if (rc == Z_BUF_ERROR && z_.avail_in == 0 && left_ == 0) throw damaged("Premature end of file");
      // Z_BUF_ERROR only means no progress was possible this time; with compressed bytes left, the
      // loop refills and tries again.
      if (rc != Z_OK && rc != Z_BUF_ERROR) throw damaged("Compression error");
    }
    return size_t(z_.next_out - out);
  }

  void refill() {
    const size_t n = size_t(std::min<uint64_t>(left_, input_.size()));
    if (!archive_->readAt(next_, input_.data(), n)) throw damaged("Read error");
    next_ += n;
    left_ -= n;
    z_.next_in = input_.data();
    z_.avail_in = uInt(n);
  }

  std::shared_ptr<const ZipSource> archive_;
  ZipRecord record_;
  uint64_t next_;  // file offset of the next byte to read
  uint64_t left_;  // compressed bytes not read yet
  z_stream z_{};
  bool inflating_ = false;
  std::vector<uint8_t> input_;
  bool ended_ = false;
  bool checkCrc_ = true;
  uLong crc_ = crc32_z(0, nullptr, 0);
};

// pread may return less than asked, so it is repeated until n bytes are in. Zero means the file
// ended too early, which counts as failure. The descriptor's own position is not used, so threads
// can read at once.
bool ZipSource::readAt(uint64_t offset, uint8_t* out, size_t n) const {
  while (n > 0) {
    ssize_t got = ::pread(fd_, out, n, off_t(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    n -= size_t(got);
    offset += uint64_t(got);
  }
  return true;
}

std::shared_ptr<ZipSource> ZipSource::open(const std::string& path) {
  // The object owns the descriptor from here on, so a throw below closes it through the
  // destructor.
  std::shared_ptr<ZipSource> archive(new ZipSource(path));
  archive->fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (archive->fd_ < 0 || ::fstat(archive->fd_, &st) != 0) {
    std::string why = std::strerror(errno);
    throw SourceError("cannot open " + path + ": " + why, why);
  }
  if (S_ISDIR(st.st_mode)) throw SourceError("cannot open " + path + ": Is a directory", "Is a directory");
  archive->size_ = uint64_t(st.st_size);
  const ZipSource& self = *archive;
  auto records = readZipDirectory([&self](uint64_t at, uint8_t* out, size_t n) { return self.readAt(at, out, n); },
                                  archive->size_, path);
  archive->entries_.reserve(records.size());
  for (ZipRecord& r : records) {
    // Names ending in '/' are folders, not file entries, and a size above INT64_MAX does not fit
    // EntryInfo's signed field.
    if (r.name.empty() || r.name.back() == '/' || r.size > uint64_t(INT64_MAX)) continue;
    EntryInfo info{int64_t(r.size), r.method == METHOD_STORED};
    // Copied first, because r is moved into the Entry in the same call that needs the name as key.
    std::string name = r.name;
    archive->entries_.emplace(std::move(name), Entry{std::move(r), info});
  }
  return archive;
}

ZipSource::~ZipSource() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<EntryInfo> ZipSource::find(std::string_view name) const {
  auto it = entries_.find(name);
  if (it == entries_.end()) return std::nullopt;
  return it->second.info;
}

std::unique_ptr<EntryStream> ZipSource::openEntry(std::string_view name) const {
  auto it = entries_.find(name);
  if (it == entries_.end()) throw SourceError("no entry " + std::string(name) + " in " + path_, "no such entry");
  const ZipRecord& r = it->second.record;
  auto refuse = [&](const char* why) { return SourceError("cannot open " + r.name + " in " + path_ + ": " + why, why); };
  // Bit 0 marks an encrypted entry. Such entries are still listed by find and are refused only
  // when opened.
  if (r.flags & 1) throw refuse("No password provided");
  if (r.method != METHOD_STORED && r.method != METHOD_DEFLATED) throw refuse("Compression method not supported");
  const uint64_t data = zipDataOffset([this](uint64_t at, uint8_t* out, size_t n) { return readAt(at, out, n); }, r,
                                      size_, path_);
  // shared_from_this needs an archive already held by a shared_ptr, as the one from open is.
  return std::make_unique<ZipStream>(shared_from_this(), r, data);
}

}  // namespace source
