// AndroidFileUtil: packaged assets read through the platform's asset manager, named by their path
// below "assets/" or by a package URL that contains "!/assets/". The asset manager is fetched once
// and kept (safe from any thread).
#pragma once
#include <memory>
#include <string>

#include "package/InputStreamWrapper.h"
#include "platform/android/AssetManager.h"
#include "platform/android/Player.h"
#include "platform/engine/Bytes.h"

class AndroidFileUtil {
 public:
  using InputStreamWrapper = ::InputStreamWrapper;
  static constexpr const char* ACTIVITY_JAVA_CLASS = android::Player::CLASS_NAME;

  static inline std::shared_ptr<android::AssetManager> assetManager;

  static std::shared_ptr<android::AssetManager> AssetManager();
  // The text after the last "!/assets/", or filename unchanged when it has none.
  static std::string GetAssetFilePath(const std::string& filename);
  // Throws the platform's error for a missing asset.
  static std::unique_ptr<InputStreamWrapper> OpenFileStream(const std::string& filename);
  // A new buffer with the asset's bytes; throws for a missing asset.
  static engine::Bytes ReadFile(const std::string& filename);
  // Only assets stored uncompressed count (they are the ones a file descriptor opens); never throws.
  static bool Exists(const std::string& filename);
};
