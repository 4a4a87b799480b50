/*
 * Stores a byte buffer under a path and reports failure as text. What stat finds under the path
 * decides between writing in place and writing a part file to rename; both ways go through
 * writeAndClose, which closes the descriptor even after a failed write.
 */
#include "platform/render/WholeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace render {
namespace {

// 0, or the errno of the first write or of the close that failed.
int writeAndClose(int fd, const unsigned char* bytes, size_t size) {
  int error = 0;
  for (size_t done = 0; done < size && error == 0;) {
    ssize_t n = ::write(fd, bytes + done, size - done);
    // write() may take fewer bytes than asked, so the loop goes on from done; EINTR leaves error
    // at 0 and tries again.
    if (n > 0) done += static_cast<size_t>(n);
    else if (n == 0) error = ENOSPC;
    else if (errno != EINTR) error = errno;
  }
  if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
  return error;
}

}  // namespace

std::string writeWholeFile(const std::string& path, const unsigned char* bytes, size_t size) {
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
    // Renaming over a device would replace the device itself.
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    int error = writeAndClose(fd, bytes, size);
    return error == 0 ? "" : std::strerror(error);
  }
  const std::string part = path + ".part";
  // O_TRUNC discards what an interrupted run left in the part file, and O_NOFOLLOW makes the open
  // fail if that name is a symbolic link.
  int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return std::strerror(errno);
  int error = writeAndClose(fd, bytes, size);
  if (error == 0 && std::rename(part.c_str(), path.c_str()) != 0) error = errno;
  // The errno was saved in error beforehand, so unlink cannot change the reason returned.
  if (error != 0) ::unlink(part.c_str());
  return error == 0 ? "" : std::strerror(error);
}

}  // namespace render
