#include "platform/source/FolderSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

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

std::atomic<uint64_t> nextId{1};

int64_t coarseMillis() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
  return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The file a thread last looked up, still open. A module's lookups come in a burst (its existence,
// its length twice, its bytes): within a moment of the first they are answered from the open file,
// one open instead of one per call. A file saved during that moment is as good as saved just after.
struct OpenedFile {
  static constexpr int64_t MOMENT_MS = 50;
  uint64_t source = 0;
  std::string name;
  int fd = -1;
  int64_t size = 0;
  int64_t openedAt = 0;

  ~OpenedFile() { forget(); }
  bool holds(uint64_t id, std::string_view wanted) const {
    return fd >= 0 && source == id && name == wanted && coarseMillis() - openedAt <= MOMENT_MS;
  }
  void forget() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  // Hands the descriptor over to the caller.
  int take() {
    int taken = fd;
    fd = -1;
    return taken;
  }
};
thread_local OpenedFile opened;

// The folder a thread last found missing, for a moment as well: a search pattern naming a folder
// the game does not have (src/Weft/Lua/) misses once for every module it is tried for.
struct MissingFolder {
  uint64_t source = 0;
  std::string folder;  // below the root, without a trailing '/'
  int64_t seenAt = 0;

  bool covers(uint64_t id, std::string_view name) const {
    return source == id && !folder.empty() && name.size() > folder.size() && name[folder.size()] == '/' &&
           name.compare(0, folder.size(), folder) == 0 && coarseMillis() - seenAt <= OpenedFile::MOMENT_MS;
  }
  // Records the outermost folder on the name's path that is not there, if any.
  void look(uint64_t id, const std::string& root, std::string_view name) {
    folder.clear();
    for (size_t slash = name.find('/'); slash != std::string_view::npos; slash = name.find('/', slash + 1)) {
      struct stat st;
      std::string part = root + "/" + std::string(name.substr(0, slash));
      if (::stat(part.c_str(), &st) == 0) continue;
      if (errno == ENOENT) {
        source = id;
        folder = name.substr(0, slash);
        seenAt = coarseMillis();
      }
      return;
    }
  }
};
thread_local MissingFolder missing;

// A plain file's descriptor and size, or -1 with errno set.
int openPlain(const std::string& file, int64_t& size) {
  // Not blocking: a pipe in the folder must not hold the game up before it is refused.
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = ENOENT;
    return -1;
  }
  size = int64_t(st.st_size);
  return fd;
}

}  // namespace

FolderSource::FolderSource(std::string root) : root_(std::move(root)), id_(nextId++) {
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
  if (opened.holds(id_, name)) return EntryInfo{opened.size, true};
  if (missing.covers(id_, name)) return std::nullopt;
  opened.forget();
  int64_t size = 0;
  int fd = openPlain(root_ + "/" + std::string(name), size);
  if (fd < 0) {
    if (errno == ENOENT) missing.look(id_, root_, name);
    return std::nullopt;
  }
  opened.source = id_;
  opened.name = name;
  opened.fd = fd;
  opened.size = size;
  opened.openedAt = coarseMillis();
  return EntryInfo{size, true};
}

std::unique_ptr<EntryStream> FolderSource::openEntry(std::string_view name) const {
  std::string file = root_ + "/" + std::string(name);
  if (!staysInside(name)) throw SourceError("no file " + std::string(name) + " in " + root_, "no such file");
  int64_t size = 0;
  int fd = opened.holds(id_, name) ? opened.take() : openPlain(file, size);
  if (fd < 0) throw SourceError("cannot open " + file + ": " + std::strerror(errno), std::strerror(errno));
  return std::make_unique<FileStream>(fd, file);
}

}  // namespace source
