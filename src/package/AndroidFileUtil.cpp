/*
 * Opens, reads and probes packaged assets by turning a path or package URL into an asset name for
 * one shared asset manager. ReadFile builds on OpenFileStream, while Exists asks for a file
 * descriptor instead.
 */
#include "package/AndroidFileUtil.h"

#include <mutex>

#include "platform/engine/HostError.h"

namespace {
constexpr std::string_view ASSETS_MARK = "!/assets/";
std::mutex assetManagerMutex;
}  // namespace

std::shared_ptr<android::AssetManager> AndroidFileUtil::AssetManager() {
  // The lock covers both the test and the assignment, so two threads making the first call cannot
  // both fetch the manager.
  std::lock_guard lock(assetManagerMutex);
  if (!assetManager) assetManager = android::Player::currentActivity.getAssets();
  return assetManager;
}

std::string AndroidFileUtil::GetAssetFilePath(const std::string& filename) {
  size_t at = filename.rfind(ASSETS_MARK);
  // "base.apk!/assets/ui/a.png" gives "ui/a.png": the cut falls after the nine characters of the
  // mark.
  return at == std::string::npos ? filename : filename.substr(at + ASSETS_MARK.size());
}

std::unique_ptr<InputStreamWrapper> AndroidFileUtil::OpenFileStream(const std::string& filename) {
  return std::make_unique<InputStreamWrapper>(AssetManager()->open(GetAssetFilePath(filename)));
}

engine::Bytes AndroidFileUtil::ReadFile(const std::string& filename) {
  std::unique_ptr<InputStreamWrapper> stream = OpenFileStream(filename);
  // The wrapper can be made around a null stream, so this is tested before Length and Read use it.
  if (!stream->inputStream) throw engine::HostError("file not found: " + filename);
  engine::Bytes bytes = engine::makeBytes(size_t(stream->Length()));
  stream->Read(*bytes, 0, int32_t(bytes->size()));
  return bytes;
}

bool AndroidFileUtil::Exists(const std::string& filename) {
  try {
    return AssetManager()->openFd(GetAssetFilePath(filename)) != nullptr;
  } catch (const std::exception&) {
    return false;
  }
}
