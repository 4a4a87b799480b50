// AndroidZip_bak: the earlier package reader. The same requests, worker, caches and hand-over as
// AndroidZip (PackageReaderComponent), but the bytes come from the game's main expansion file through
// the expansion zip library, and a 32-bit process prefers a file's copy under "assets/_32/".
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "package/InputStreamWrapper.h"
#include "package/PackageReaderComponent.h"
#include "platform/android/ExpansionZip.h"

class AndroidZip_bak : public PackageReaderComponent<AndroidZip_bak> {
 public:
  using InputStreamWrapper = ::InputStreamWrapper;

  static inline std::shared_ptr<android::ZipResourceFile> assets;  // set by init; none: no expansion file
  static inline bool hasOBB = true;
  // Stands for the process's pointer size: 4 makes the "assets/_32/" copies win.
  static inline int32_t pointerSize = int32_t(sizeof(void*));

  // Opens the main expansion file of the installed version code. A damaged expansion file throws.
  static void init(bool supportValue);
  static bool hasZipFile(const std::string& path);
  // Length in bytes, -1 when absent.
  static int32_t getFileLength(const std::string& path);
  // As AndroidZip::loadZipFile; every failure on the way is null.
  static engine::Bytes loadZipFile(const std::string& path, bool isNew);
  // "assets/_32/" + path for a 32-bit process when the expansion file has it, else "assets/" + path.
  static std::string getAssetPath(const std::string& path);
  static engine::Bytes loadZipFileAync(const std::string& path, int32_t& size);
};
