// Desktop stand-in of the running Android activity: what the host asks of it. The player sets the
// package file, the version code and the expansion directory once at start-up, before any system
// code asks; afterwards they are only read (from any thread).
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/android/AssetManager.h"
#include "platform/android/PackageManager.h"

namespace android {

class Activity {
 public:
  // The installed package file; empty until the host sets it.
  std::string getPackageResourcePath() const;
  // The package's name: its file name without the extension ("game" for /games/game.apk).
  std::string getPackageName() const;
  // The assets of the package file (one manager per package file).
  std::shared_ptr<AssetManager> getAssets() const;
  std::shared_ptr<PackageManager> getPackageManager() const;

  // Host start-up: the package file that the player was given.
  static void setPackageResourcePath(std::string path);
  // Host start-up: the installed version code (1 by default).
  static void setVersionCode(int32_t versionCode);
  // Host start-up: where expansion files are looked for; empty means beside the package file.
  static void setExpansionDirectory(std::string directory);
  static std::string expansionDirectory();
};

}  // namespace android
