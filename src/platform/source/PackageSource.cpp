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

}  // namespace source
