// Fuzz target: zip entry names, as an archive from outside may carry them. The input is a list of
// names (split at newlines, any other byte allowed); each becomes a small stored entry of a zip
// written here, which is opened and extracted entry by entry the way the unpacking tasks do it, into
// a fresh directory. Nothing may be written outside that directory.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/ZipEntries.h"
#include "archive/ZipReader.h"
#include "platform/engine/HostError.h"

namespace fs = std::filesystem;

namespace {

void put16(engine::ByteBuffer& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void put32(engine::ByteBuffer& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// A zip of stored entries, each holding its own name as data (CRC-32 computed here).
engine::ByteBuffer zipOf(const std::vector<std::string>& names) {
  auto crc32 = [](const std::string& s) {
    uint32_t c = 0xFFFFFFFF;
    for (unsigned char b : s) {
      c ^= b;
      for (int k = 0; k < 8; ++k) c = c & 1 ? (c >> 1) ^ 0xEDB88320 : c >> 1;
    }
    return ~c;
  };
  engine::ByteBuffer out, central;
  for (const std::string& name : names) {
    const uint32_t offset = uint32_t(out.size()), crc = crc32(name), n = uint32_t(name.size());
    put32(out, 0x04034b50), put16(out, 20), put16(out, 0), put16(out, 0), put32(out, 0), put32(out, crc);
    put32(out, n), put32(out, n), put16(out, n), put16(out, 0);
    out.insert(out.end(), name.begin(), name.end());
    out.insert(out.end(), name.begin(), name.end());
    put32(central, 0x02014b50), put16(central, 20), put16(central, 20), put16(central, 0), put16(central, 0);
    put32(central, 0), put32(central, crc), put32(central, n), put32(central, n), put16(central, n);
    put16(central, 0), put16(central, 0), put16(central, 0), put16(central, 0), put32(central, 0), put32(central, offset);
    central.insert(central.end(), name.begin(), name.end());
  }
  const uint32_t at = uint32_t(out.size());
  out.insert(out.end(), central.begin(), central.end());
  put32(out, 0x06054b50), put16(out, 0), put16(out, 0), put16(out, uint32_t(names.size()));
  put16(out, uint32_t(names.size())), put32(out, uint32_t(central.size())), put32(out, at), put16(out, 0);
  return out;
}

// Every file below root, as paths relative to it.
std::vector<std::string> filesBelow(const fs::path& root) {
  std::vector<std::string> found;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
    found.push_back(fs::relative(it->path(), root).string());
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fs::path root = [] {
    char path[] = "/tmp/luahost-zipnames-fuzz-XXXXXX";
    if (!::mkdtemp(path)) std::abort();
    return fs::path(path);
  }();
  std::vector<std::string> names(1);
  for (size_t i = 0; i < size && names.size() <= 64; ++i) {
    if (data[i] == '\n') names.emplace_back();
    else names.back() += char(data[i]);
  }
  const fs::path target = root / "target";
  fs::remove_all(root);
  fs::create_directories(target);
  try {
    const engine::ByteBuffer archive = zipOf(names);  // the reader reads it in place
    ZipReader reader = ZipReader::fromBuffer(archive, "");
    engine::ByteBuffer copy(ZipEntries::COPY_BUFFER_SIZE);
    for (int64_t i = 0; i < reader.entryCount(); ++i) {
      const std::string name = reader.entryName(i);
      if (name.empty()) continue;
      try {
        ZipEntries::extract(reader, i, ZipEntries::targetPath(target.string(), name), true, copy);
      } catch (const engine::HostError&) {
        // refused or unwritable: the next entry
      }
    }
  } catch (const engine::HostError&) {
  }
  for (const std::string& path : filesBelow(root))
    if (path != "target" && path.rfind("target/", 0) != 0) std::abort();
  return 0;
}
