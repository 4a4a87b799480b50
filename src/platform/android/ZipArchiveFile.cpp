/*
 * Indexes a zip archive once and then serves its entries as forward-only streams of uncompressed
 * bytes. open() fills the name table from libzip's metadata, find() answers from that table, and
 * openStream() turns an Entry into a ZipEntryStream. The streams share one libzip handle, so their
 * reads, skips and closes take turns on the archive's mutex, while each keeps its own position.
 */
#include "platform/android/ZipArchiveFile.h"

#include <zip.h>

#include <algorithm>
#include <vector>

#include "platform/android/PlatformError.h"

namespace android {

// Reads through the archive under its mutex; holds the archive so that it outlives the stream.
class ZipEntryStream : public InputStream {
 public:
  ZipEntryStream(std::shared_ptr<ZipArchiveFile> archive, zip_file_t* file, std::string name, const ZipArchiveFile::Entry& e)
      : archive_(std::move(archive)), file_(file), name_(std::move(name)), size_(e.size), seekable_(e.stored) {}
  // The body runs before the members are destroyed, so the entry handle is closed while archive_
  // still keeps the zip open.
  ~ZipEntryStream() override { close(); }

  int32_t read(uint8_t* dest, int32_t count) override {
    checkOpen();
    if (count <= 0) return 0;
    int64_t left = size_ - position_;
    // -1 marks the end of the entry. A count of zero or less has already returned 0, even at the
    // end.
    if (left <= 0) return -1;
    auto wanted = size_t(std::min<int64_t>(count, left));
    std::lock_guard lock(archive_->mutex_);
    size_t done = 0;
    while (done < wanted) {
      zip_int64_t n = zip_fread(file_, dest + done, wanted - done);
      if (n <= 0) break;
      done += size_t(n);
    }
    // wanted never exceeds what the index says is left, so a short result means the data ended
    // early or failed to decode.
    if (done < wanted) throw damaged("read");
    position_ += int64_t(done);
    return int32_t(done);
  }

  int64_t skip(int64_t n) override {
    checkOpen();
    // Negative requests become 0 and long ones stop at the end: with size 100 and position 90,
    // skip(50) moves 10.
    int64_t step = std::clamp<int64_t>(n, 0, size_ - position_);
    if (step == 0) return 0;
    std::lock_guard lock(archive_->mutex_);
    // A stored entry can seek directly. Otherwise the bytes are read and dropped, at most 64 KiB
    // at a time, because reaching a later position means decompressing everything before it.
    if (seekable_) {
      if (zip_fseek(file_, position_ + step, SEEK_SET) != 0) throw damaged("skip");
    } else {
      std::vector<uint8_t> scratch(size_t(std::min<int64_t>(step, 64 * 1024)));
      for (int64_t left = step; left > 0;) {
        zip_int64_t got = zip_fread(file_, scratch.data(), size_t(std::min<int64_t>(left, int64_t(scratch.size()))));
        if (got <= 0) throw damaged("skip");
        left -= got;
      }
    }
    position_ += step;
    return step;
  }

  int32_t available() override {
    checkOpen();
    return int32_t(std::min<int64_t>(size_ - position_, INT32_MAX));
  }

  void close() override {
    // Makes a repeated close harmless, including the destructor's call after an explicit one.
    if (!file_) return;
    std::lock_guard lock(archive_->mutex_);
    zip_fclose(file_);
    file_ = nullptr;
  }

 private:
  void checkOpen() const {
    if (!file_) throw PlatformError("stream closed: " + name_, "  at android.InputStream");
  }
  PlatformError damaged(const char* operation) const {
    return PlatformError("cannot read " + name_ + " in " + archive_->path() + ": damaged data",
                         std::string("  at android.InputStream.") + operation);
  }
  std::shared_ptr<ZipArchiveFile> archive_;
  zip_file_t* file_;
  std::string name_;
  int64_t size_;
  int64_t position_ = 0;
  bool seekable_;
};

std::shared_ptr<ZipArchiveFile> ZipArchiveFile::open(const std::string& path) {
  // The constructor is private, which rules out make_shared. Owning the object before zip_open
  // means a throw below still destroys it, with zip_ null.
  std::shared_ptr<ZipArchiveFile> archive(new ZipArchiveFile(path));
  int error = 0;
  archive->zip_ = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (!archive->zip_) {
    zip_error_t e;
    zip_error_init_with_code(&e, error);
    // Copied into a string because zip_error_fini releases the text that zip_error_strerror
    // returned.
    std::string why = zip_error_strerror(&e);
    zip_error_fini(&e);
    throw PlatformError("cannot open " + path + ": " + why, "  at android.ZipArchiveFile.open");
  }
  zip_int64_t count = zip_get_num_entries(archive->zip_, 0);
  // A negative count must not reach the cast, where it would become an enormous reservation.
  archive->entries_.reserve(count > 0 ? size_t(count) : 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    if (zip_stat_index(archive->zip_, zip_uint64_t(i), 0, &st) != 0) continue;
    if (!(st.valid & ZIP_STAT_NAME) || !(st.valid & ZIP_STAT_SIZE)) continue;
    std::string_view name(st.name);
    // A trailing slash marks a directory. Sizes above INT64_MAX would turn negative in Entry.
    if (name.empty() || name.back() == '/' || st.size > uint64_t(INT64_MAX)) continue;
    // An unknown compression method counts as not stored, so skip() reads instead of seeking.
    bool stored = (st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method == ZIP_CM_STORE;
    // A duplicated name keeps its first entry.
    archive->entries_.emplace(std::string(name), Entry{zip_uint64_t(i), int64_t(st.size), stored});
  }
  return archive;
}

ZipArchiveFile::~ZipArchiveFile() {
  if (zip_) zip_discard(zip_);
}

const ZipArchiveFile::Entry* ZipArchiveFile::find(std::string_view name) const {
  // The transparent hash and equality look up the view without building a string. The returned
  // pointer stays valid as long as the archive, since entries are added only in open().
  auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : &it->second;
}

std::unique_ptr<InputStream> ZipArchiveFile::openStream(const std::string& name, const Entry& entry) {
  std::lock_guard lock(mutex_);
  zip_file_t* file = zip_fopen_index(zip_, entry.index, 0);
  // The lock is still held here, so zip_strerror reports this failure and not another stream's.
  if (!file)
    throw PlatformError("cannot open " + name + " in " + path_ + ": " + zip_strerror(zip_),
                        "  at android.ZipArchiveFile.openStream");
  return std::make_unique<ZipEntryStream>(shared_from_this(), file, name, entry);
}

}  // namespace android
