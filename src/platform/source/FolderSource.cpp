#include "platform/source/FolderSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace source {
namespace {

class FileStream : public EntryStream {
 public:
  FileStream(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~FileStream() override { ::close(fd_); }
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  size_t read(uint8_t* out, size_t size) override {
    size_t done = 0;
    while (done < size) {
      ssize_t n = ::read(fd_, out + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw SourceError("cannot read " + path_ + ": " + std::strerror(errno), std::strerror(errno));
      if (n == 0) break;
      done += size_t(n);
    }
    return done;
  }

  void skip(int64_t n) override {
    if (::lseek(fd_, off_t(n), SEEK_CUR) < 0)
      throw SourceError("cannot read " + path_ + ": " + std::strerror(errno), std::strerror(errno));
  }

 private:
  int fd_;
  std::string path_;
};

}  // namespace

FolderSource::FolderSource(std::string root) : root_(std::move(root)) {
  while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

bool FolderSource::staysInside(std::string_view name) {
  if (name.empty() || name.find('\0') != std::string_view::npos) return false;
  for (size_t at = 0;;) {
    size_t end = name.find('/', at);
    std::string_view part = name.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    if (part.empty() || part == "." || part == "..") return false;
    if (end == std::string_view::npos) return true;
    at = end + 1;
  }
}

std::optional<EntryInfo> FolderSource::find(std::string_view name) const {
  if (!staysInside(name)) return std::nullopt;
  struct stat st;
  std::string file = root_ + "/" + std::string(name);
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return EntryInfo{int64_t(st.st_size), true};
}

std::unique_ptr<EntryStream> FolderSource::openEntry(std::string_view name) const {
  std::string file = root_ + "/" + std::string(name);
  if (!staysInside(name)) throw SourceError("no file " + std::string(name) + " in " + root_, "no such file");
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);
    fd = -1;
    errno = ENOENT;
  }
  if (fd < 0) throw SourceError("cannot open " + file + ": " + std::strerror(errno), std::strerror(errno));
  return std::make_unique<FileStream>(fd, file);
}

}  // namespace source
