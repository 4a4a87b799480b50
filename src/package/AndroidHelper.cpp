#include "package/AndroidHelper.h"

#include "boot/LuaFileUtils.h"
#include "bundle/Misc.h"
#include "package/AndroidZip.h"
#include "platform/engine/Assets.h"
#include "platform/engine/BundleRequest.h"
#include "platform/engine/Deliver.h"
#include "platform/engine/Engine.h"
#include "platform/engine/HostError.h"
#include "platform/engine/Log.h"

namespace {

// The worker would read the next request into its cached buffer of the same size class while the
// decode job still reads this one on its own thread. The buffer leaves the cache rather than being
// copied: a slot can be 8 MiB or more, which would be copied on the main thread, whereas the next
// read of that class only allocates a fresh one. Runs in the hand-over, while the main thread owns
// the cache (state 0).
engine::Bytes takeFromWorkerCache(const engine::Bytes& bytes) {
  auto& cache = AndroidZip::ayncBuffer;
  for (engine::Bytes* slot : {&cache.bytes_5, &cache.bytes_10, &cache.bytes_50, &cache.bytes_100, &cache.bytes_500,
                              &cache.bytes_max})
    if (*slot == bytes) slot->reset();
  return bytes;
}

engine::Bytes readFromFileSystem(const std::optional<std::string>& path, int32_t& size) {
  if (!path || path->empty())
    throw engine::HostError("AndroidHelper.proxyLuaReadFile: the resolver chose the file system but stored no path");
  engine::Bytes bytes = LuaFileUtils::readFromDisk(*path, size);
  if (!bytes) throw engine::HostError("AndroidHelper.proxyLuaReadFile: cannot open '" + *path + "'");
  return bytes;
}

}  // namespace

void AndroidHelper::init() {
  LuaFileUtils::Instance()->ReadFileProxy = [](const std::optional<std::string>& fileName, int32_t& size) {
    return proxyLuaReadFile(fileName.value_or(""), size);
  };
}

engine::Bytes AndroidHelper::proxyLuaReadFile(const std::string& fileName, int32_t& size) {
  if (!ReadFileTypeProxy) throw engine::HostError("AndroidHelper.proxyLuaReadFile: no ReadFileTypeProxy is set");
  READ_FILE_TYPE_PROXY resolver = ReadFileTypeProxy;  // the resolver may replace itself
  const int32_t source = resolver(fileName);
  // Read after the call: the resolver stores the location for this file.
  const std::optional<std::string> path = proxyLuaFilePath;
  if (source == FROM_FILE_SYSTEM) return readFromFileSystem(path, size);
  if (source == FROM_PACKAGE && path) {
    const int32_t length = AndroidZip::getFileLength(*path);
    if (length >= 0) {
      size = length;
      return AndroidZip::loadZipFile(*path, false);
    }
  }
  size = 0;
  return nullptr;
}

std::shared_ptr<engine::AssetBundle> AndroidHelper::LoadFromMemoryAssetBundle(const std::string& path, bool isNew) {
  return engine::Engine::running().assets().loadBundleFromMemory(AndroidZip::loadZipFile(path, isNew));
}

std::shared_ptr<engine::BundleRequest> AndroidHelper::LoadFromMemoryAsyncAssetBundle(const std::string& path,
                                                                                      bool isNew) {
  return engine::Engine::running().assets().loadBundleFromMemoryAsync(AndroidZip::loadZipFile(path, isNew));
}

AndroidZip& AndroidHelper::reader() {
  if (auto zip = android.lock(); zip && !zip->destroyed()) return *zip;
  AndroidZip& zip = engine::Engine::running().createObject(READER_OBJECT_NAME).addComponent<AndroidZip>();
  android = std::static_pointer_cast<AndroidZip>(zip.shared_from_this());
  return zip;
}

void AndroidHelper::AyncLoadFromMemoryAsyncAssetBundle(const std::string& path, BundleLoaded callback) {
  reader().unzip(path, false, "",
                 [callback](const std::optional<std::string>& assetPath, const std::string& error,
                            const engine::Bytes& bytes) {
                   std::shared_ptr<engine::BundleRequest> request;
                   // The request reads the bytes at once, so the worker may reuse their buffer.
                   if (error.empty()) request = engine::Engine::running().assets().loadBundleFromMemoryAsync(bytes);
                   engine::deliver(callback, assetPath.value_or(""), request);
                 });
}

void AndroidHelper::MiscRead(engine::ScenePtr<Misc> misc, const std::string& path, bool /*isNew*/,
                             const std::string& str2, const std::optional<std::string>& str3, bool flag, int32_t num,
                             MiscComplete complete) {
  // Checked now: the hand-over would only find out frames later, far from the caller.
  if (!misc) throw engine::HostError("AndroidHelper.MiscRead: no decode job runner (misc is nil)");
  reader().unzip(path, false, str3.value_or(""),
                 [misc, str2, str3, flag, num, complete](const std::optional<std::string>&, const std::string& error,
                                                         const engine::Bytes& bytes) {
                   if (!error.empty()) {
                     engine::deliver(complete, error, str2, std::shared_ptr<MiscINFO>());
                     return;
                   }
                   // A refusal (the runner busy) is the runner's to log; complete is then not called.
                   try {
                     misc->readBuffer(takeFromWorkerCache(bytes), str2, str3, flag, num, complete);
                   } catch (const std::exception& e) {
                     engine::Log::write(engine::LogLevel::Exception, e.what());
                   }
                 });
}
