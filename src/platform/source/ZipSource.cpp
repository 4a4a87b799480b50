/*
 * Indexes a zip's file entries once through libzip and hands out streams over them. Lookups use
 * the index alone, while opening, reading, seeking and closing an entry go through the one libzip
 * handle under the source's mutex. Each stream shares ownership of its source, so the handle stays
 * open until the last stream is gone, even if the caller has dropped the source. Failures become
 * SourceError with libzip's own reason text.
 */
#include "platform/source/ZipSource.h"

#include <zip.h>

#include <algorithm>
#include <vector>

namespace source {

namespace {
// Opening converts every entry's time through the C library's time-zone state, which is not safe to
// run from two threads at once.
std::mutex openMutex;
// The most bytes read under the lock at a time.
constexpr size_t READ_CHUNK = 256 * 1024;
}  // namespace

class ZipStream : public EntryStream {
 public:
  ZipStream(std::shared_ptr<const ZipSource> archive, zip_file_t* file, std::string name, bool stored)
      : archive_(std::move(archive)), file_(file), name_(std::move(name)), stored_(stored) {}
  ~ZipStream() override {
    // The guard ends with this body, before archive_ is released, so the mutex is unlocked by the
    // time a last owner destroys the source.
    std::lock_guard lock(archive_->mutex_);
    zip_fclose(file_);
  }
  ZipStream(const ZipStream&) = delete;
  ZipStream& operator=(const ZipStream&) = delete;

  size_t read(uint8_t* out, size_t size) override {
    size_t done = 0;
    while (done < size) {
      // Locking anew for each chunk lets other streams in between: a 600 KiB read takes at least
      // three turns (256, 256 and 88 KiB).
      std::lock_guard lock(archive_->mutex_);
      zip_int64_t n = zip_fread(file_, out + done, std::min(size - done, READ_CHUNK));
      if (n < 0) throw damaged();
      if (n == 0) break;
      done += size_t(n);
    }
    position_ += int64_t(done);
    return done;
  }

  void skip(int64_t n) override {
    // Stored data can be skipped by seeking to an absolute offset, which is why position_ counts
    // the bytes already passed.
    if (stored_) {
      std::lock_guard lock(archive_->mutex_);
      if (zip_fseek(file_, position_ + n, SEEK_SET) != 0) throw damaged();
      position_ += n;
      return;
    }
    // Other entries are read into scratch and dropped. The mutex must not be held here, because
    // read takes it itself; read also advances position_.
    std::vector<uint8_t> scratch(size_t(std::min<int64_t>(n, 64 * 1024)));
    for (int64_t left = n; left > 0;) {
      size_t got = read(scratch.data(), size_t(std::min<int64_t>(left, int64_t(scratch.size()))));
      if (got == 0) break;
      left -= int64_t(got);
    }
  }

 private:
  SourceError damaged() const {
    std::string why = zip_file_strerror(file_);
    return SourceError("cannot read " + name_ + " in " + archive_->path() + ": " + why, why);
  }
  std::shared_ptr<const ZipSource> archive_;
  zip_file_t* file_;
  std::string name_;
  bool stored_;
  int64_t position_ = 0;
};

std::shared_ptr<ZipSource> ZipSource::open(const std::string& path) {
  // openEntry needs a shared_ptr owner for shared_from_this, and make_shared cannot reach the
  // private constructor.
  std::shared_ptr<ZipSource> archive(new ZipSource(path));
  int error = 0;
  {
    std::lock_guard lock(openMutex);
    archive->zip_ = zip_open(path.c_str(), ZIP_RDONLY, &error);
  }
  if (!archive->zip_) {
    zip_error_t e;
    zip_error_init_with_code(&e, error);
    std::string why = zip_error_strerror(&e);
    zip_error_fini(&e);
    throw SourceError("cannot open " + path + ": " + why, why);
  }
  zip_int64_t count = zip_get_num_entries(archive->zip_, 0);
  archive->entries_.reserve(count > 0 ? size_t(count) : 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    if (zip_stat_index(archive->zip_, zip_uint64_t(i), 0, &st) != 0) continue;
    if (!(st.valid & ZIP_STAT_NAME) || !(st.valid & ZIP_STAT_SIZE)) continue;
    std::string_view name(st.name);
    // A size above INT64_MAX would turn negative in EntryInfo.
    if (name.empty() || name.back() == '/' || st.size > uint64_t(INT64_MAX)) continue;
    bool stored = (st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method == ZIP_CM_STORE;
    // emplace leaves an existing key alone, which is what keeps the first of two equal names.
    archive->entries_.emplace(std::string(name), Entry{zip_uint64_t(i), {int64_t(st.size), stored}});
  }
  return archive;
}

ZipSource::~ZipSource() {
  if (zip_) zip_discard(zip_);
}

std::optional<EntryInfo> ZipSource::find(std::string_view name) const {
  auto it = entries_.find(name);
  if (it == entries_.end()) return std::nullopt;
  return it->second.info;
}

std::unique_ptr<EntryStream> ZipSource::openEntry(std::string_view name) const {
  auto it = entries_.find(name);
  if (it == entries_.end()) throw SourceError("no entry " + std::string(name) + " in " + path_, "no such entry");
  std::lock_guard lock(mutex_);
  zip_file_t* file = zip_fopen_index(zip_, it->second.index, 0);
  if (!file) {
    // The error text belongs to the shared handle, so it is copied while the lock is still held.
    std::string why = zip_strerror(zip_);
    throw SourceError("cannot open " + std::string(name) + " in " + path_ + ": " + why, why);
  }
  return std::make_unique<ZipStream>(shared_from_this(), file, std::string(name), it->second.info.stored);
}

}  // namespace source
