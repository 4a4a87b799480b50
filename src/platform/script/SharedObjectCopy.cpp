#include "platform/script/SharedObjectCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/engine/HostError.h"

namespace script {
namespace {

// FNV-1a: the hash only names the copy; whether a copy found under that name is this module is
// decided by comparing its bytes.
uint64_t contentHash(const uint8_t* bytes, size_t size) {
  uint64_t h = 14695981039346656037ull;
  for (size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
  return h;
}

struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

bool sameBytes(const std::string& path, const uint8_t* bytes, size_t size) {
  Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
  struct stat st;
  if (file.fd < 0 || ::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode) || size_t(st.st_size) != size) return false;
  std::vector<uint8_t> held(size);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(file.fd, held.data() + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return size == 0 || std::memcmp(held.data(), bytes, size) == 0;
}

[[noreturn]] void fail(const std::string& what, const std::string& path, int error) {
  throw engine::HostError("cannot " + what + " '" + path + "': " + std::strerror(error));
}

void writeAll(int fd, const uint8_t* bytes, size_t size, const std::string& path) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail("write", path, errno);
    done += size_t(n);
  }
}

}  // namespace

std::string copySharedObject(const std::string& dir, const uint8_t* bytes, size_t size) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) fail("make the folder", dir, ec.value());

  char name[64];
  std::snprintf(name, sizeof name, "%016llx-%zu.so", static_cast<unsigned long long>(contentHash(bytes, size)), size);
  const std::string path = dir + "/" + name;
  if (sameBytes(path, bytes, size)) return path;

  // Unique among the processes and the runtimes of this one that share the data directory.
  static std::atomic<unsigned> serial{0};
  const std::string temporary = path + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
  {
    Descriptor file{::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0700)};
    if (file.fd < 0) fail("create", temporary, errno);
    try {
      writeAll(file.fd, bytes, size, temporary);
    } catch (...) {
      ::unlink(temporary.c_str());
      throw;
    }
    if (::close(file.fd) != 0) {
      file.fd = -1;
      const int error = errno;
      ::unlink(temporary.c_str());
      fail("write", temporary, error);
    }
    file.fd = -1;
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    fail("rename to", path, error);
  }
  return path;
}

}  // namespace script
