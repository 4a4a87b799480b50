// The stand-in of the platform's package manager: what it knows of the one installed package, the
// running game's. Its version code is a setting of the run (default 1).
#pragma once
#include <cstdint>
#include <string>

namespace android {

struct PackageInfo {
  std::string packageName;
  int32_t versionCode = 1;
};

class PackageManager {
 public:
  PackageManager(std::string packageName, int32_t versionCode)
      : packageName_(std::move(packageName)), versionCode_(versionCode) {}

  // Throws PlatformError (name not found) for any package but the installed one. flags are unused.
  PackageInfo getPackageInfo(const std::string& packageName, int32_t flags) const;

 private:
  std::string packageName_;
  int32_t versionCode_;
};

}  // namespace android
