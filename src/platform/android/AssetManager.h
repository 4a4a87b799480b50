// The stand-in of the platform's asset manager: the files below the package's "assets/" directory,
// named by their path below it ("cfg", "ui/bg.png"). The package is a zip file or a game folder (whose
// files all count as stored). Safe to use from several threads.
#pragma once
#include <memory>
#include <string>

#include "platform/android/AssetFileDescriptor.h"
#include "platform/android/InputStream.h"
#include "platform/source/PackageSource.h"

namespace android {

class AssetManager {
 public:
  // Over the package file; a package that cannot be read has no assets.
  explicit AssetManager(const std::string& packagePath);

  // A stream over the asset's bytes. Throws PlatformError (file not found) when there is no such
  // asset.
  std::shared_ptr<InputStream> open(const std::string& fileName);
  // A descriptor of an asset stored uncompressed. Throws PlatformError when the asset is missing or
  // compressed, as a device does.
  std::shared_ptr<AssetFileDescriptor> openFd(const std::string& fileName);

 private:
  std::shared_ptr<source::PackageSource> package_;  // null when the package cannot be read
};

}  // namespace android
