/*
 * Answers a package query by exact, case-sensitive comparison with the one installed name, and
 * throws on a mismatch.
 */
#include "platform/android/PackageManager.h"

#include "platform/android/PlatformError.h"

namespace android {

PackageInfo PackageManager::getPackageInfo(const std::string& packageName, int32_t) const {
  if (packageName != packageName_)
    throw PlatformError("package not installed: " + packageName, "  at android.PackageManager.getPackageInfo");
  return {packageName_, versionCode_};
}

}  // namespace android
