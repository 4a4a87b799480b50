#include "platform/engine/WholeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace engine {

WholeFile::WholeFile(const std::string& path) {
  // The system would read the path only up to a NUL byte, naming another file: it names none.
  if (path.find('\0') != std::string::npos) {
    error_ = ENOENT;
    return;
  }
  // Non-blocking, so that a named pipe cannot stall the open; it is no plain file anyway.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd_ < 0) {
    error_ = errno;
    status_ = error_ == ENOENT || error_ == ENOTDIR ? Status::ABSENT : Status::UNREADABLE;
    return;
  }
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    error_ = errno;
    status_ = Status::UNREADABLE;
  } else if (!S_ISREG(st.st_mode)) {
    error_ = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    status_ = Status::NOT_A_FILE;
  } else {
    length_ = static_cast<uint64_t>(st.st_size);
    status_ = Status::OPEN;
  }
}

WholeFile::~WholeFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::string WholeFile::reason() const { return std::strerror(error_); }

bool WholeFile::readInto(uint8_t* into) {
  if (!open()) return false;
  uint64_t done = 0;
  while (done < length_) {
    const ssize_t n = ::read(fd_, into + done, static_cast<size_t>(length_ - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = n < 0 ? errno : EIO;
      status_ = Status::UNREADABLE;
      return false;
    }
    done += static_cast<uint64_t>(n);
  }
  return true;
}

bool WholeFile::readAll(ByteBuffer& out, uint64_t limit) {
  out.clear();
  if (!open()) return false;
  if (length_ > limit) {
    tooLarge_ = true;
    return false;
  }
  // The length at open first, then whatever the file grew by (some files report no length).
  out.resize(static_cast<size_t>(length_));
  size_t done = 0;
  uint8_t chunk[65536];
  for (;;) {
    const bool inPlace = done < out.size();
    const ssize_t n = inPlace ? ::read(fd_, out.data() + done, out.size() - done) : ::read(fd_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error_ = errno;
      status_ = Status::UNREADABLE;
      break;
    }
    if (n == 0) {
      out.resize(done);
      return true;
    }
    if (!inPlace) {
      if (out.size() + static_cast<uint64_t>(n) > limit) {
        tooLarge_ = true;
        break;
      }
      out.insert(out.end(), chunk, chunk + n);
    }
    done += static_cast<size_t>(n);
  }
  out.clear();
  return false;
}

}  // namespace engine
