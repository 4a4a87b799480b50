/*
 * Puts the platform's stream rules and error type over package source entries. openArchive and
 * openEntryStream translate source errors while opening, and the stream does so while reading or
 * skipping. The stream counts its position against the size given at creation, which decides the
 * end of data, and an open entry pointer marks it as usable.
 */
#include "platform/android/SourceStream.h"

#include <algorithm>

#include "platform/android/PlatformError.h"

namespace android {
namespace {

class SourceStream : public InputStream {
 public:
  SourceStream(std::unique_ptr<source::EntryStream> entry, std::string name, std::string archive, int64_t size)
      : entry_(std::move(entry)), name_(std::move(name)), archive_(std::move(archive)), size_(size) {}

  int32_t read(uint8_t* dest, int32_t count) override {
    // Checked before the count, so a closed stream throws even when zero bytes are asked for.
    checkOpen();
    if (count <= 0) return 0;
    int64_t left = size_ - position_;
    if (left <= 0) return -1;
    // Capped at what is left: with size 10, position 8 and count 5, 2 bytes are read and the next
    // read returns -1.
    auto wanted = size_t(std::min<int64_t>(count, left));
    size_t done = 0;
    try {
      done = entry_->read(dest, wanted);
    } catch (const source::SourceError&) {
      throw damaged("read");
    }
    // The request never exceeds the declared size, so a short result means the entry ends early.
    // The position is left as it was.
    if (done < wanted) throw damaged("read");
    position_ += int64_t(done);
    return int32_t(done);
  }

  int64_t skip(int64_t n) override {
    checkOpen();
    // Negative n becomes 0 and a large n stops at the end, so the position never passes the size.
    int64_t step = std::clamp<int64_t>(n, 0, size_ - position_);
    if (step == 0) return 0;
    try {
      entry_->skip(step);
    } catch (const source::SourceError&) {
      throw damaged("skip");
    }
    position_ += step;
    return step;
  }

  int32_t available() override {
    checkOpen();
    // Larger remainders are reported as INT32_MAX, the most the return type can hold.
    return int32_t(std::min<int64_t>(size_ - position_, INT32_MAX));
  }

  // Dropping the entry is what closes the stream; resetting an empty pointer is harmless, so
  // repeated closes are allowed.
  void close() override { entry_.reset(); }

 private:
  void checkOpen() const {
    if (!entry_) throw PlatformError("stream closed: " + name_, "  at android.InputStream");
  }
  PlatformError damaged(const char* operation) const {
    return PlatformError("cannot read " + name_ + " in " + archive_ + ": damaged data",
                         std::string("  at android.InputStream.") + operation);
  }
  std::unique_ptr<source::EntryStream> entry_;  // null once closed
  std::string name_;
  std::string archive_;
  int64_t size_;
  int64_t position_ = 0;
};

}  // namespace

std::shared_ptr<source::PackageSource> openArchive(const std::string& path) {
  try {
    return source::PackageSource::open(path);
  } catch (const source::SourceError& e) {
    throw PlatformError(e.what(), "  at android.openArchive");
  }
}

std::shared_ptr<InputStream> openEntryStream(const source::PackageSource& archive, const std::string& name,
                                             const source::EntryInfo& info) {
  try {
    // The entry is opened inside the try, so a failure there also reaches the caller as a
    // PlatformError.
    return std::make_shared<SourceStream>(archive.openEntry(name), name, archive.path(), info.size);
  } catch (const source::SourceError& e) {
    throw PlatformError(e.what(), "  at android.openEntryStream");
  }
}

}  // namespace android
