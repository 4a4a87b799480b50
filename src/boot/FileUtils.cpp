/*
 * Reads, writes, lists, copies and deletes files, turning error codes from std::filesystem and
 * stdio into HostErrors that name the operation and path. Operations that change files pass their
 * paths through checked() first; those that write a file also go through ensureParent, which
 * creates missing directories, and then through writeFile or a file copy. exists, fileExists and
 * read report trouble as false or none. The search path functions just forward to LuaFileUtils,
 * and no state is kept here.
 */
#include "boot/FileUtils.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "boot/LuaFileUtils.h"
#include "boot/Md5.h"
#include "platform/engine/Utf8.h"
#include "platform/engine/HostError.h"
#include "platform/engine/Log.h"
#include "platform/engine/PathText.h"
#include "platform/engine/WholeFile.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& op, const std::string& path, const std::string& why) {
  throw engine::HostError("FileUtils." + op + ": '" + path + "': " + why);
}

[[noreturn]] void fail(const std::string& op, const std::string& path, const std::error_code& ec) {
  fail(op, path, ec.message());
}

// A path that holds a NUL byte names no file: refused by every operation that changes files.
const std::string& checked(const std::string& op, const std::string& path) {
  return engine::pathText(path, "FileUtils." + op);
}

// Also does the NUL check, so callers need no checked() of their own for this path. A bare name
// such as "a.txt" has an empty parent and needs no directory.
void ensureParent(const std::string& op, const std::string& filePath) {
  checked(op, filePath);
  const fs::path parent = fs::path(filePath).parent_path();
  std::error_code ec;
  if (parent.empty() || fs::is_directory(parent, ec)) return;
  fs::create_directories(parent, ec);
  if (ec) fail(op, parent.string(), ec);
}

void writeFile(const std::string& op, const std::string& path, const void* data, size_t length, const char* mode) {
  std::FILE* file = std::fopen(path.c_str(), mode);
  if (!file) fail(op, path, std::strerror(errno));
  // The length test lets writeAppend pass a null pointer with length 0 to create an empty file.
  const bool written = length == 0 || std::fwrite(data, 1, length, file) == length;
  // Saved before fclose, which may overwrite errno. The file is closed before either throw, so no
  // failure leaks the handle.
  const int writeErrno = errno;
  const bool closed = std::fclose(file) == 0;
  if (!written) fail(op, path, std::strerror(writeErrno));
  if (!closed) fail(op, path, std::strerror(errno));
}

// Splits UTF-8 into code points so that "?" in a pattern stands for one character: "é" is two
// bytes but one element here.
std::u32string characters(std::string_view text) {
  std::u32string out;
  for (size_t pos = 0; pos < text.size();) out += engine::Utf8::next(text, pos);
  return out;
}

// Directory order is unspecified, so sorting makes listings repeatable. The order is by bytes: "B"
// comes before "a".
std::vector<std::string> sorted(std::vector<std::string> paths) {
  std::sort(paths.begin(), paths.end());
  return paths;
}

}  // namespace

std::vector<std::string> FileUtils::getFiles(const std::string& path) {
  std::vector<std::string> files;
  std::error_code ec;
  checked("getFiles", path);
  // A failing iterator turns into the end iterator, so the loop alone cannot tell an error from a
  // finished walk; ec is tested again after it.
  for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
    // Kept apart from ec, so an entry whose type cannot be read is skipped without ending the
    // listing.
    std::error_code typeError;
    if (it->is_regular_file(typeError)) files.push_back(it->path().string());
  }
  if (ec) fail("getFiles", path, ec);
  return sorted(std::move(files));
}

std::vector<std::string> FileUtils::getFiles(const std::string& path, const std::string& searchPattern) {
  std::vector<std::string> files;
  std::error_code ec;
  checked("getFiles", path);
  // Symbolic links to directories are not followed, so a link loop cannot make the walk endless.
  for (fs::recursive_directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    // Just the file name is matched, so "*.lua" also finds "sub/a.lua".
    if (it->is_regular_file(typeError) && matchesWildcard(it->path().filename().string(), searchPattern)) {
      files.push_back(it->path().string());
    }
  }
  if (ec) fail("getFiles", path, ec);
  return sorted(std::move(files));
}

// Walks both texts once, going back only to the last "*". For "abcb" and "*b" the star first takes
// "a" and "b" matches at 1, but text remains; the star then grows to "ab" and "abc", and the final
// "b" matches at 3.
bool FileUtils::matchesWildcard(const std::string& name, const std::string& pattern) {
  const std::u32string s = characters(name), p = characters(pattern);
  size_t si = 0, pi = 0;
  size_t starP = std::u32string::npos, starS = 0;  // the last "*" and where its run ends so far
  while (si < s.size()) {
    if (pi < p.size() && (p[pi] == U'?' || p[pi] == s[si])) {
      ++si, ++pi;
    } else if (pi < p.size() && p[pi] == U'*') {
      starP = pi++, starS = si;
    } else if (starP != std::u32string::npos) {
      // On a mismatch the last "*" swallows one more character and the pattern resumes right after
      // it.
      pi = starP + 1, si = ++starS;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == U'*') ++pi;
  // The name is used up, so anything left except trailing "*" means no match: "a?" does not match
  // "a".
  return pi == p.size();
}

void FileUtils::copy(const std::string& srcPath, const std::string& destPath) {
  checked("copy", srcPath);
  ensureParent("copy", destPath);
  std::error_code ec;
  fs::copy_file(srcPath, destPath, fs::copy_options::overwrite_existing, ec);
  if (ec) fail("copy", srcPath, "cannot copy to '" + destPath + "': " + ec.message());
}

// True for directories only; a regular file gives false, as does any error.
bool FileUtils::exists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && !engine::holdsNul(path) && fs::is_directory(path, ec);
}

bool FileUtils::fileExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && !engine::holdsNul(path) && fs::is_regular_file(path, ec);
}

void FileUtils::AddSearchPath(const std::string& fullPath) { LuaFileUtils::Instance()->AddSearchPath(fullPath, true); }

void FileUtils::RemoveSeachPath(const std::string& fullPath) { LuaFileUtils::Instance()->RemoveSearchPath(fullPath); }

void FileUtils::createDir(const std::string& dirPath) {
  std::error_code ec;
  checked("createDir", dirPath);
  if (fs::is_directory(dirPath, ec)) return;
  fs::create_directories(dirPath, ec);
  if (ec) fail("createDir", dirPath, ec);
}

std::optional<std::string> FileUtils::read(const std::string& filename) {
  engine::WholeFile file(filename);
  if (file.open() && file.length() > 0) {
    // Straight into the text, which well-formed UTF-8 then is as it stands.
    std::string text(static_cast<size_t>(file.length()), '\0');
    if (!file.readInto(reinterpret_cast<uint8_t*>(text.data()))) return std::nullopt;
    return engine::Utf8::decodeText(std::move(text));
  }
  // Reached when the file is not open or reports no length. The length is not trusted to mean
  // empty: readAll decides, and its failure gives none.
  engine::ByteBuffer data;
  if (!file.readAll(data, UINT64_MAX)) return std::nullopt;
  return engine::Utf8::decodeText(engine::asText(data, data.size()));
}

void FileUtils::create(const std::string& filePath, const std::string& content) {
  ensureParent("create", filePath);
  writeFile("create", filePath, content.data(), content.size(), "wb");
}

void FileUtils::create(const std::string& filePath, const engine::Bytes& content) {
  // Tested before ensureParent, so a nil array leaves no new directories behind.
  if (!content) fail("create", filePath, "no bytes to write");
  ensureParent("create", filePath);
  writeFile("create", filePath, content->data(), content->size(), "wb");
}

void FileUtils::delete_(const std::string& filePath) {
  std::error_code ec;
  checked("delete", filePath);
  // Looks at the link itself, so a link to a directory is removed as a link and a dangling one is
  // still found. Missing paths and real directories are left without an error.
  const fs::file_status status = fs::symlink_status(filePath, ec);
  if (ec || !fs::exists(status) || fs::is_directory(status)) return;
  // remove returns false with no error when the file vanished in the meantime, which is as good as
  // deleted.
  if (!fs::remove(filePath, ec) && ec) fail("delete", filePath, ec);
}

void FileUtils::writeAppend(const std::string& filePath, const std::string& content) {
  ensureParent("writeAppend", filePath);
  // Done outside the try, so a file that cannot be created throws, while a failed append is just
  // logged.
  if (!fileExists(filePath)) writeFile("writeAppend", filePath, nullptr, 0, "wb");
  try {
    writeFile("writeAppend", filePath, content.data(), content.size(), "ab");
  } catch (const engine::HostError& e) {
    engine::Log::info(std::string("文件打开失败") + e.what());
  }
}

int32_t FileUtils::getSize(const std::string& filePath) {
  std::error_code ec;
  checked("getSize", filePath);
  const uintmax_t size = fs::file_size(filePath, ec);
  if (ec) fail("getSize", filePath, ec);
  // Lengths from 2 GiB up wrap: 3 GiB gives -1073741824 and 5 GiB gives 1073741824.
  return int32_t(uint32_t(size));
}

std::string FileUtils::getLastWriteTime(const std::string& filePath) {
  struct stat st;
  checked("getLastWriteTime", filePath);
  if (::stat(filePath.c_str(), &st) != 0) fail("getLastWriteTime", filePath, std::strerror(errno));
  // Whole seconds, rounded to nearest with an exact half going to the even neighbour; tv_nsec is never
  // negative, so this also holds before 1970.
  int64_t seconds = st.st_mtim.tv_sec;
  const long nanos = st.st_mtim.tv_nsec;
  // 10.5 s gives 10 and 11.5 s gives 12, while 10.6 s gives 11.
  if (nanos > 500000000L || (nanos == 500000000L && (seconds & 1))) ++seconds;
  return std::to_string(seconds);
}

std::string FileUtils::bytesToString(const engine::Bytes& bytes) {
  if (!bytes) return {};
  return engine::Utf8::sanitize(engine::asText(*bytes, bytes->size()));
}

// Each non-ASCII character becomes a single "?" before hashing, so "é" and "?" share a digest.
// Hashing the UTF-8 bytes instead would change the digest of every text that has such characters.
std::string FileUtils::Md5Sum(const std::string& input) {
  std::string ascii;
  ascii.reserve(input.size());
  for (size_t pos = 0; pos < input.size();) {
    const char32_t c = engine::Utf8::next(input, pos);
    ascii += c < 0x80 ? char(c) : '?';
  }
  return Md5::hex(reinterpret_cast<const uint8_t*>(ascii.data()), ascii.size());
}

// Lists the whole directory before deleting, so the iterator never walks a directory that is being
// changed. Files and links go first, then subdirectories by recursion, then target itself.
void FileUtils::DeleteDirectory(const std::string& target) {
  std::vector<fs::path> files, dirs;
  std::error_code ec;
  checked("DeleteDirectory", target);
  for (fs::directory_iterator it(target, ec), end; !ec && it != end; it.increment(ec)) {
    // A link is removed as a link: following one to a directory would delete what it points at.
    const fs::file_status status = it->symlink_status(ec);
    if (ec) break;
    (fs::is_directory(status) ? dirs : files).push_back(it->path());
  }
  if (ec) fail("DeleteDirectory", target, ec);

  for (const fs::path& file : files) {
    // Changing permissions follows links, so on a link it would alter the file it points at,
    // possibly outside target.
    if (!fs::is_symlink(fs::symlink_status(file, ec))) {
      fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
      if (ec) fail("DeleteDirectory", file.string(), ec);
    }
    fs::remove(file, ec);
    if (ec) fail("DeleteDirectory", file.string(), ec);
  }
  for (const fs::path& dir : dirs) {
    // A read-only directory would keep its entries.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    if (ec) fail("DeleteDirectory", dir.string(), ec);
    DeleteDirectory(dir.string());
  }
  // Removes an empty directory only; an entry added since the listing makes this fail instead of
  // being deleted unseen.
  fs::remove(target, ec);
  if (ec) fail("DeleteDirectory", target, ec);
}
