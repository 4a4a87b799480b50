/*
 * Answers the activity's questions from one process-wide settings record, so every Activity object
 * gives the same answers. The static setters fill the record, and the getters derive the package
 * name, asset manager, package manager and expansion directory from it on request.
 */
#include "platform/android/Activity.h"

#include <filesystem>
#include <mutex>
#include <utility>

namespace android {
namespace {

struct Settings {
  std::string packagePath;
  int32_t versionCode = 1;
  std::string expansionDirectory;
  // The asset manager of packagePath, made on first use.
  std::mutex assetsMutex;
  std::shared_ptr<AssetManager> assets;
  std::string assetsPath;
};
Settings& settings() {
  static Settings* s = new Settings;  // never destroyed: workers may ask during exit
  return *s;
}

}  // namespace

std::string Activity::getPackageResourcePath() const { return settings().packagePath; }

// Only the last extension is dropped: "game.v2.apk" gives "game.v2".
std::string Activity::getPackageName() const {
  return std::filesystem::path(settings().packagePath).stem().string();
}

std::shared_ptr<AssetManager> Activity::getAssets() const {
  Settings& s = settings();
  // Held across check and creation, so threads asking at the same time share one manager.
  std::lock_guard lock(s.assetsMutex);
  // A changed package path replaces the manager; callers holding the earlier one keep it alive.
  if (!s.assets || s.assetsPath != s.packagePath) {
    s.assets = std::make_shared<AssetManager>(s.packagePath);
    s.assetsPath = s.packagePath;
  }
  return s.assets;
}

std::shared_ptr<PackageManager> Activity::getPackageManager() const {
  return std::make_shared<PackageManager>(getPackageName(), settings().versionCode);
}

void Activity::setPackageResourcePath(std::string path) { settings().packagePath = std::move(path); }

void Activity::setVersionCode(int32_t versionCode) { settings().versionCode = versionCode; }

void Activity::setExpansionDirectory(std::string directory) { settings().expansionDirectory = std::move(directory); }

std::string Activity::expansionDirectory() {
  const Settings& s = settings();
  // Without a setting, "/games/game.apk" gives "/games".
  if (!s.expansionDirectory.empty()) return s.expansionDirectory;
  return std::filesystem::path(s.packagePath).parent_path().string();
}

}  // namespace android
