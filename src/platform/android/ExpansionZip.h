// The stand-in of the expansion zip library: a game's expansion files ("main.<versionCode>.<package>.obb"
// and, when asked for, "patch.<versionCode>.<package>.obb") are found in the expansion directory (a
// setting of the run; the package file's directory by default) and read as one archive, a patch
// file's entries hiding the main file's. Safe to use from several threads.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/android/AssetFileDescriptor.h"
#include "platform/android/InputStream.h"
#include "platform/source/PackageSource.h"

namespace android {

class Activity;

class ZipResourceFile {
 public:
  // The archives in the order added; later ones hide earlier ones' entries.
  void add(std::shared_ptr<source::PackageSource> archive) { archives_.push_back(std::move(archive)); }

  // A descriptor of an entry stored uncompressed; null when there is no such entry or it is
  // compressed.
  std::shared_ptr<AssetFileDescriptor> getAssetFileDescriptor(const std::string& entryName) const;
  // A stream over the entry's bytes; null when there is no such entry.
  std::shared_ptr<InputStream> getInputStream(const std::string& entryName) const;

 private:
  std::vector<std::shared_ptr<source::PackageSource>> archives_;
};

class ExpansionSupport {
 public:
  // The expansion files of mainVersion (and of patchVersion when above 0) as one archive; null when
  // none of them exists. An expansion file that is not a readable zip throws PlatformError.
  static std::shared_ptr<ZipResourceFile> getAPKExpansionZipFile(const Activity& context, int32_t mainVersion,
                                                                 int32_t patchVersion);
};

}  // namespace android
