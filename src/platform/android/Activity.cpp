#include "platform/android/Activity.h"

#include <utility>

namespace android {
namespace {
std::string& packagePath() {
  static std::string path;
  return path;
}
}  // namespace

std::string Activity::getPackageResourcePath() const { return packagePath(); }

void Activity::setPackageResourcePath(std::string path) { packagePath() = std::move(path); }

}  // namespace android
