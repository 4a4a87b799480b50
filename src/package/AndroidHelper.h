// AndroidHelper: the scripts' toolbox on top of the package reader. A script-file read hook whose
// script-side resolver picks, file by file, the file system or the package; engine asset bundles
// loaded from packaged files (at once, as a request done on a later frame, or read in the
// background with a callback); and background reads whose bytes go to the decode job runner.
// Everything is class-wide and main-thread only; background reads share AndroidZip's one request
// at a time, and their callbacks run from its per-frame routine (or at once when refused).
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/engine/Bytes.h"
#include "platform/script/CallbackTypes.h"

namespace engine {
class AssetBundle;
class BundleRequest;
}  // namespace engine
class AndroidZip;
class Misc;

class AndroidHelper {
 public:
  // (fileName) -> 1 file system, 2 package, anything else not available; the resolver stores the
  // file's location in proxyLuaFilePath before it returns.
  using READ_FILE_TYPE_PROXY = script::ReadFileTypeProxy;
  // (assetPath, request or none)
  using BundleLoaded = script::ActionStringBundleRequest;
  // The decode job runner's completion: (error, tag, decode result record or none).
  using MiscComplete = script::ActionStringStringInfo;

  static constexpr int32_t FROM_FILE_SYSTEM = 1;
  static constexpr int32_t FROM_PACKAGE = 2;
  static constexpr const char* READER_OBJECT_NAME = "AndroidZip";

  // The one reader component for background reads; none until first needed, and none again once its
  // scene object is destroyed.
  static inline engine::SceneWeak<AndroidZip> android;
  static inline READ_FILE_TYPE_PROXY ReadFileTypeProxy;
  static inline std::optional<std::string> proxyLuaFilePath;

  // Installs proxyLuaReadFile as the current script loader's read hook; the exists hook stays.
  static void init();
  // The read hook: asks the resolver, then reads from the file system into the loader's shared
  // buffer or from the package into the reader's cached buffer; null with size 0 when the resolver
  // says neither or the packaged file is absent. Throws when no resolver is set, and when a file it
  // sent to the file system cannot be opened or read.
  static engine::Bytes proxyLuaReadFile(const std::string& fileName, int32_t& size);

  // The bundle of the packaged file's bytes (null when the file is absent or holds no bundle).
  static std::shared_ptr<engine::AssetBundle> LoadFromMemoryAssetBundle(const std::string& path, bool isNew);
  // The same as the engine's request, done on a later frame.
  static std::shared_ptr<engine::BundleRequest> LoadFromMemoryAsyncAssetBundle(const std::string& path, bool isNew);
  // Reads the packaged file in the background; callback(path, request) on a later frame, or
  // (path, none) when the read failed or was refused (then at once, with the running read's path).
  static void AyncLoadFromMemoryAsyncAssetBundle(const std::string& path, BundleLoaded callback);
  // Reads the packaged file in the background and hands its bytes to misc's buffer decode, which
  // reports through complete; a failed or refused read reports (error, str2, none) itself. The bytes
  // leave the reader's cache, so the next background read cannot change them under the decode job.
  static void MiscRead(engine::ScenePtr<Misc> misc, const std::string& path, bool isNew, const std::string& str2,
                       const std::optional<std::string>& str3, bool flag, int32_t num, MiscComplete complete);

  // The reader component, made on a new "AndroidZip" scene object when there is none alive.
  static AndroidZip& reader();
};
