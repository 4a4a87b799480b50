/*
 * Turns zip entry names into paths below a target directory and writes the entries there. A caller
 * gets the path from targetPath, which refuses absolute and climbing names, and passes it to
 * extract, which repeats none of those checks. extract tells a directory from a file by the
 * trailing slash of that path and streams file data through the caller's buffer. No state is kept
 * between calls.
 */
#include "archive/ZipEntries.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>

#include "platform/engine/HostError.h"

namespace fs = std::filesystem;
using engine::HostError;

namespace {

// True when the "/"-separated relative path ever steps above its starting directory.
bool climbsOut(std::string_view path) {
  // The depth is tested at every "..", not just at the end: "../a" would end at 0 but is refused
  // at -1. "a/../b" goes 1, 0, 1 and passes; "a/../../b" goes 1, 0, -1 and is refused.
  int depth = 0;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    if (part == "..") {
      if (--depth < 0) return true;
    } else if (!part.empty() && part != ".") {
      // Empty parts and "." add no depth; counting them would let "a//../.." pass as staying
      // inside.
      ++depth;
    }
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return false;
}

// A directory that already exists is no error, so this can run for each entry.
void makeDirectories(const std::string& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) throw HostError("cannot create directory " + dir + ": " + ec.message());
}

}  // namespace

std::string ZipEntries::targetPath(const std::string& saveDir, const std::string& entryName) {
  std::string name = entryName;
  // Must come before both checks, which know only "/": "..\x" has to be seen as "../x".
  std::replace(name.begin(), name.end(), '\\', '/');
  if (!name.empty() && name.front() == '/') throw HostError("zip entry " + entryName + " has an absolute path");
  if (climbsOut(name)) throw HostError("zip entry " + entryName + " points outside the target directory");
  std::string path = saveDir;
  // "out" and "a\b.txt" give "out/a/b.txt"; an empty saveDir leaves the name relative.
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  path += name;
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

bool ZipEntries::extract(const ZipReader& reader, int64_t index, const std::string& path, bool createDirectories,
                         engine::ByteBuffer& copyBuffer) {
  // A nameless entry joined to a non-empty saveDir also ends in "/" and so counts as a directory.
  if (isDirectory(path)) {
    if (createDirectories) makeDirectories(path);
    return false;
  }
  fs::path parent = fs::path(path).parent_path();
  if (!parent.empty()) makeDirectories(parent.string());
  // Opened before the part file exists, so an entry that cannot be opened creates no file.
  ZipReader::Entry entry = reader.open(index);
  // Written beside the target and moved over it whole: a full disk or a kill never leaves a cut file
  // where an earlier, whole one was.
  const std::string partPath = path + ".part";
  struct PartGuard {  // a read or write that fails takes its part file with it
    const std::string& path;
    bool kept = false;
    ~PartGuard() {
      std::error_code ignored;
      if (!kept) fs::remove(path, ignored);
    }
  } guard{partPath};
  auto fail = [&](const char* what, int code) { throw HostError(std::string(what) + " " + path + ": " + std::strerror(code)); };
  // Declared after the guard and so destroyed before it: on an exception the file is closed first,
  // then removed.
  std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(partPath.c_str(), "wb"), &std::fclose);
  if (!file) fail("cannot create file", errno);
  for (;;) {
    // copyBuffer must not be empty, because a read of 0 bytes is taken as the end of the entry.
    size_t n = entry.read(copyBuffer.data(), copyBuffer.size());
    if (n == 0) break;
    if (std::fwrite(copyBuffer.data(), 1, n, file.get()) != n) fail("cannot write file", errno);
  }
  // Closing flushes the last buffered bytes, so a full disk may show only here. release() keeps
  // the deleter from closing the file a second time.
  if (std::fclose(file.release()) != 0) fail("cannot write file", errno);
  if (std::rename(partPath.c_str(), path.c_str()) != 0) fail("cannot write file", errno);
  guard.kept = true;
  return true;
}
