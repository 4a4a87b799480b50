// Fuzz target: the package reader over a zip file from outside. The input is the whole file; every
// entry the directory lists is opened and read to its end (at most a bounded amount), as the readers
// of a game's package do. Refusals are SourceErrors; nothing else may happen.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/source/ZipSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int fd = ::memfd_create("zipdir", 0);
  if (fd < 0 || ::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != ssize_t(size)) return 0;
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  try {
    auto zip = source::ZipSource::open(path);
    std::vector<uint8_t> buffer(4096);
    source::ReadAt read = [&](uint64_t at, uint8_t* out, size_t n) {
      return at <= size && n <= size - at && (std::copy(data + at, data + at + n, out), true);
    };
    for (const auto& record : source::readZipDirectory(read, size, path)) {
      if (!zip->find(record.name)) continue;
      try {
        auto stream = zip->openEntry(record.name);
        // A few MiB at most: a small input may inflate to far more.
        for (size_t total = 0; total < (4u << 20);) {
          size_t n = stream->read(buffer.data(), buffer.size());
          if (n == 0) break;
          total += n;
        }
      } catch (const source::SourceError&) {
      }
    }
  } catch (const source::SourceError&) {
  }
  return 0;
}
