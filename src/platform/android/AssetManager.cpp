/*
 * Serves assets by looking up their prefixed names in one archive, opened at construction. open
 * turns the found entry into a stream, while openFd needs only its size and storage kind.
 */
#include "platform/android/AssetManager.h"

#include "platform/android/PlatformError.h"
#include "platform/android/SourceStream.h"

namespace android {
namespace {
constexpr char ASSETS_DIR[] = "assets/";
}

AssetManager::AssetManager(const std::string& packagePath) {
  try {
    package_ = openArchive(packagePath);
  } catch (const PlatformError&) {
    // An unreadable package is not reported here; it shows up later as "file not found" from each
    // open or openFd.
    package_ = nullptr;
  }
}

std::shared_ptr<InputStream> AssetManager::open(const std::string& fileName) {
  // Callers name assets below the prefix: "ui/bg.png" is looked up as "assets/ui/bg.png".
  std::string name = ASSETS_DIR + fileName;
  auto entry = package_ ? package_->find(name) : std::nullopt;
  if (!entry) throw PlatformError("file not found: asset " + fileName, "  at android.AssetManager.open");
  return openEntryStream(*package_, name, *entry);
}

std::shared_ptr<AssetFileDescriptor> AssetManager::openFd(const std::string& fileName) {
  auto entry = package_ ? package_->find(ASSETS_DIR + fileName) : std::nullopt;
  if (!entry) throw PlatformError("file not found: asset " + fileName, "  at android.AssetManager.openFd");
  if (!entry->stored)
    throw PlatformError("asset " + fileName + " is compressed and cannot be opened as a file descriptor",
                        "  at android.AssetManager.openFd");
  return std::make_shared<AssetFileDescriptor>(entry->size);
}

}  // namespace android
