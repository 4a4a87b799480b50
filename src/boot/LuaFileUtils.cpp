#include "boot/LuaFileUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>

#include "archive/SevenZipHelper.h"
#include "boot/LuaConst.h"
#include "platform/engine/PathText.h"
#include "platform/engine/HostError.h"

std::shared_ptr<LuaFileUtils> LuaFileUtils::instance;
int32_t LuaFileUtils::MAX_BUFF_SIZE = 4194304;
engine::Bytes LuaFileUtils::buffer;

namespace {

constexpr std::string_view LUA_EXT = ".lua";

bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string withoutLuaExt(const std::string& name) {
  return endsWith(name, LUA_EXT) ? name.substr(0, name.size() - LUA_EXT.size()) : name;
}

// Every "?" of pattern replaced by name (a "?" inside name stays as it is).
std::string expand(const std::string& pattern, const std::string& name) {
  std::string out;
  out.reserve(pattern.size() + name.size());
  for (char c : pattern) {
    if (c == '?') {
      out += name;
    } else {
      out += c;
    }
  }
  return out;
}

constexpr std::string_view LUA_PATTERN_END = "?.lua";
constexpr std::string_view INIT_END = "?/init.lua";

// The candidates the patterns make for a name, first to last: every pattern as it is, then for
// each pattern ending in "?.lua" its "?/init.lua" form, so that a library laid out as a folder
// with an init.lua is found. The folder forms come after all the single files, not after each
// pattern: a module found as a single file, the common case, then costs no extra look-up (in
// package mode each look-up is a stat, a package look-up and a log line). By index: a script hook
// may change the list while it is walked. Stops at the first visit that returns true.
template <class Visit>
bool eachCandidate(const std::vector<std::string>& patterns, const std::string& name, Visit&& visit) {
  for (size_t i = 0; i < patterns.size(); ++i)
    if (visit(expand(patterns[i], name))) return true;
  for (size_t i = 0; i < patterns.size(); ++i) {
    const std::string& pattern = patterns[i];
    if (!endsWith(pattern, LUA_PATTERN_END)) continue;
    std::string init = pattern.substr(0, pattern.size() - LUA_PATTERN_END.size());
    init += INIT_END;
    if (visit(expand(init, name))) return true;
  }
  return false;
}

// The native module a pattern ending in "?.lua" names: the same place with ".so"; none otherwise.
std::optional<std::string> nativeCandidate(const std::string& pattern, const std::string& name) {
  if (!endsWith(pattern, LUA_PATTERN_END)) return std::nullopt;
  return expand(pattern.substr(0, pattern.size() - LUA_EXT.size()) + ".so", name);
}

void replaceAll(std::string& text, char from, char to) { std::replace(text.begin(), text.end(), from, to); }

// The bundle a name's script lives in, "lua" or "lua_" + its directory part with every "/" made "_"
// (a "/" at position 0 counts as none), and the file part.
std::pair<std::string, std::string> bundleOf(const std::string& fileName) {
  const size_t pos = fileName.rfind('/');
  if (pos == std::string::npos || pos < 1) return {"lua", fileName};
  std::string dir = fileName.substr(0, pos);
  replaceAll(dir, '/', '_');
  return {"lua_" + dir, fileName.substr(pos + 1)};
}

bool isRegularFile(const std::string& path) {
  struct stat st;
  return !engine::holdsNul(path) && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int32_t checkedSize(size_t length, const std::string& what) {
  if (length > size_t(INT32_MAX)) {
    throw engine::HostError("LuaFileUtils: " + what + " is larger than 2 GiB (" + std::to_string(length) + " bytes)");
  }
  return int32_t(length);
}

// Closes the descriptor on every way out of the read.
struct FileDescriptor {
  int fd;
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::shared_ptr<LuaFileUtils> LuaFileUtils::Instance() {
  if (!instance) New();
  return instance;
}

engine::Bytes LuaFileUtils::getBuffer(int32_t length) {
  if (length < 0) throw engine::HostError("LuaFileUtils.getBuffer: negative length " + std::to_string(length));
  const size_t wanted = size_t(length);
  if (buffer) {
    if (buffer->size() < wanted) buffer = engine::makeBytes(wanted);
  } else {
    buffer = engine::makeBytes(std::max<size_t>(wanted, size_t(std::max(MAX_BUFF_SIZE, 0))));
  }
  return buffer;
}

std::string LuaFileUtils::GetOSDir() { return LuaConst::osDir; }

void LuaFileUtils::Dispose() {
  if (!instance) return;
  // Held until the end: the current loader may be the one being disposed, and its last owner.
  auto current = std::move(instance);
  searchPaths.clear();
  for (auto& [name, bundle] : zipMap) {
    if (bundle) bundle->unload(true);
  }
  zipMap.clear();
}

bool LuaFileUtils::AddSearchPath(const std::string& path, bool front) {
  if (std::find(searchPaths.begin(), searchPaths.end(), path) != searchPaths.end()) return false;
  searchPaths.insert(front ? searchPaths.begin() : searchPaths.end(), path);
  return true;
}

bool LuaFileUtils::RemoveSearchPath(const std::string& path) {
  auto it = std::find(searchPaths.begin(), searchPaths.end(), path);
  if (it == searchPaths.end()) return false;
  searchPaths.erase(it);
  return true;
}

void LuaFileUtils::AddSearchBundle(const std::string& name, std::shared_ptr<engine::AssetBundle> bundle) {
  zipMap[name] = std::move(bundle);
}

std::optional<std::string> LuaFileUtils::FindFile(const std::string& fileName) {
  if (fileName.empty()) return std::string();
  if (fileName.front() == '/') return endsWith(fileName, LUA_EXT) ? fileName : fileName + ".lua";

  const std::string name = withoutLuaExt(fileName);
  std::optional<std::string> found;
  eachCandidate(searchPaths, name, [&](std::string candidate) {
    if (!(ExistsFileProxy ? ExistsFileProxy(candidate) : isRegularFile(candidate))) return false;
    found = std::move(candidate);
    return true;
  });
  return found;
}

engine::Bytes LuaFileUtils::ReadFile(const std::string& requested, int32_t& size) {
  // A name hook that gives no name (the no-op one) leaves the name as asked.
  const std::string fileName = LuaFileRaw ? LuaFileRaw(requested).value_or(requested) : requested;
  if (beZip) return readBundle(fileName, size);

  engine::Bytes bytes;
  bool sized = true;  // the reader said how many of the buffer's bytes are the file's
  foundPath_.clear();
  if (ReadFileProxy) {
    const std::optional<std::string> path = FindFile(fileName);
    if (path) foundPath_ = *path;
    // A hook made from a script function cannot set size: the buffer it returns is the file, whole.
    // Asked before the call, which may replace the hook.
    sized = !ReadFileProxy.wrapper();
    bytes = ReadFileProxy(path, size);
  } else if (!ExistsFileProxy && !fileName.empty() && fileName.front() != '/') {
    bytes = readFirstOnDisk(fileName, size);
  } else {
    const std::optional<std::string> path = FindFile(fileName);
    bytes = path && !path->empty() ? readFromDisk(*path, size) : nullptr;
    if (bytes) foundPath_ = *path;
    else size = 0;
  }

  // Only the bytes the reader vouched for count: the shared buffer holds stale bytes past size, which
  // must neither make a file look compressed nor complete one that was cut short.
  size_t valid = 0;
  if (bytes) valid = !sized ? bytes->size() : size > 0 ? std::min(size_t(size), bytes->size()) : 0;
  if (valid > 0 && SevenZipHelper::isCompress(*bytes, valid)) {
    try {
      bytes = SevenZipHelper::Decompress(*bytes, valid);
    } catch (const engine::HostError& e) {
      throw engine::HostError("LuaFileUtils.ReadFile: cannot decode '" + fileName + "' (" + std::to_string(valid) +
                              " bytes): " + e.what());
    }
    size = bytes ? checkedSize(bytes->size(), "decoded '" + fileName + "'") : 0;
  } else if (!sized && bytes) {
    // A plain buffer from a script hook is the file too; with the caller's size it would load as an
    // empty chunk and require would hand back true.
    size = checkedSize(bytes->size(), "'" + fileName + "' from the read hook");
  }
  return bytes;
}

engine::Bytes LuaFileUtils::readFirstOnDisk(const std::string& fileName, int32_t& size) {
  // The same first match as FindFile, but opening each candidate is its existence test: a hit costs
  // one path look-up instead of two.
  const std::string name = withoutLuaExt(fileName);
  engine::Bytes bytes;
  if (eachCandidate(searchPaths, name, [&](std::string candidate) {
        bytes = readFromDisk(candidate, size);
        if (bytes) foundPath_ = std::move(candidate);
        return bytes != nullptr;
      }))
    return bytes;
  size = 0;
  return nullptr;
}

engine::Bytes LuaFileUtils::readFromDisk(const std::string& path, int32_t& size) {
  if (engine::holdsNul(path)) {  // names no file
    size = 0;
    return nullptr;
  }
  // Opening is the existence test, so a hit costs no extra look-up; non-blocking, so that a named
  // pipe on the search list cannot stall it.
  FileDescriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
  if (file.fd < 0) {
    const int openError = errno;
    // Only a file that exists and cannot be opened is an error; anything else is "not here". A
    // missing name needs no second look-up to tell.
    if (openError == ENOENT || openError == ENOTDIR || !isRegularFile(path)) {
      size = 0;
      return nullptr;
    }
    throw engine::HostError("LuaFileUtils.ReadFile: cannot open '" + path + "': " + std::strerror(openError));
  }
  struct stat st;
  if (::fstat(file.fd, &st) != 0) {
    throw engine::HostError("LuaFileUtils.ReadFile: cannot stat '" + path + "': " + std::strerror(errno));
  }
  if (!S_ISREG(st.st_mode)) {
    size = 0;
    return nullptr;
  }
  const int32_t length = checkedSize(size_t(st.st_size), "'" + path + "'");
  engine::Bytes bytes = getBuffer(length);

  size_t done = 0;
  while (done < size_t(length)) {
    const ssize_t n = ::read(file.fd, bytes->data() + done, size_t(length) - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      throw engine::HostError("LuaFileUtils.ReadFile: cannot read '" + path + "': " + std::strerror(errno));
    }
    if (n == 0) {
      throw engine::HostError("LuaFileUtils.ReadFile: '" + path + "' ended after " + std::to_string(done) +
                              " of " + std::to_string(length) + " bytes");
    }
    done += size_t(n);
  }
  size = length;
  return bytes;
}

engine::Bytes LuaFileUtils::readBundle(std::string fileName, int32_t& size) {
  auto [bundleName, file] = bundleOf(fileName);
  // Looked up in lower case; the "no file" text keeps the name as it was asked for.
  for (char& c : bundleName) c = char(std::tolower(static_cast<unsigned char>(c)));
  fileName = std::move(file);
  if (!endsWith(fileName, LUA_EXT)) fileName += LUA_EXT;
  fileName += ".bytes";

  size = 0;
  auto it = zipMap.find(bundleName);
  if (it == zipMap.end() || !it->second) return nullptr;
  engine::Bytes asset = it->second->loadTextAsset(fileName);
  if (!asset) return nullptr;
  // A copy, so that the bundle's asset can go while the script still holds the bytes.
  auto bytes = std::make_shared<engine::FixedBuffer>(*asset);
  asset.reset();
  size = checkedSize(bytes->size(), "asset '" + fileName + "' of bundle '" + bundleName + "'");
  return bytes;
}

std::string LuaFileUtils::FindFileError(const std::string& requested) {
  if (!requested.empty() && requested.front() == '/') return requested;
  const std::string fileName = withoutLuaExt(requested);

  std::string text;
  eachCandidate(searchPaths, fileName, [&](const std::string& candidate) {
    text += "\n\tno file '" + candidate + "'";
    return false;
  });

  if (beZip) {
    const auto [bundleName, file] = bundleOf(fileName);
    text += "\n\tno file '" + file + ".lua' in " + bundleName + ".quarn3d";
  }
  return text;
}

engine::Bytes LuaFileUtils::ReadNative(const std::string& name, int32_t& size) {
  size = 0;
  foundPath_.clear();
  if (beZip || name.empty() || name.front() == '/') return nullptr;
  for (size_t i = 0; i < searchPaths.size(); ++i) {
    const std::optional<std::string> candidate = nativeCandidate(searchPaths[i], name);
    if (!candidate) continue;
    engine::Bytes bytes;
    if (ReadFileProxy) {
      if (ExistsFileProxy && !ExistsFileProxy(*candidate)) continue;
      bytes = ReadFileProxy(*candidate, size);
    } else if (!ExistsFileProxy || ExistsFileProxy(*candidate)) {
      bytes = readFromDisk(*candidate, size);
    }
    if (!bytes) continue;
    foundPath_ = *candidate;
    size = std::clamp<int32_t>(size, 0, checkedSize(bytes->size(), "'" + *candidate + "'"));
    return bytes;
  }
  size = 0;
  return nullptr;
}

std::string LuaFileUtils::FindNativeError(const std::string& name) {
  std::string text;
  if (beZip || name.empty() || name.front() == '/') return text;
  for (const std::string& pattern : searchPaths)
    if (auto candidate = nativeCandidate(pattern, name)) text += "\n\tno file '" + *candidate + "' in the game";
  return text;
}
