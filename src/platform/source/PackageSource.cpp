/*
 * Tells a game folder from a zip by asking the file system what the path is, and finds the plain
 * file behind a folder's entry name.
 */
#include "platform/source/PackageSource.h"

#include <sys/stat.h>

#include "platform/source/FolderSource.h"
#include "platform/source/ZipSource.h"

namespace source {

std::shared_ptr<PackageSource> PackageSource::open(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return std::make_shared<FolderSource>(path);
  return ZipSource::open(path);
}

std::optional<std::string> PackageSource::entryFile(const std::string& path, std::string_view name) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !FolderSource::staysInside(name)) return std::nullopt;
  std::string file = path + "/" + std::string(name);
  // A directory under that name gives none too: only regular files pass.
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return file;
}

}  // namespace source
