/*
 * Finds a game's expansion files by their composed names and layers them into one archive. Lookups
 * walk the layers from the last added to the first, so the order in which they are added decides
 * which entry wins.
 */
#include "platform/android/ExpansionZip.h"

#include <filesystem>

#include "platform/android/Activity.h"
#include "platform/android/SourceStream.h"

namespace android {

std::shared_ptr<AssetFileDescriptor> ZipResourceFile::getAssetFileDescriptor(const std::string& entryName) const {
  for (auto it = archives_.rbegin(); it != archives_.rend(); ++it)
    if (auto e = (*it)->find(entryName))
      return e->stored ? std::make_shared<AssetFileDescriptor>(e->size) : nullptr;
  return nullptr;
}

std::shared_ptr<InputStream> ZipResourceFile::getInputStream(const std::string& entryName) const {
  for (auto it = archives_.rbegin(); it != archives_.rend(); ++it)
    if (auto e = (*it)->find(entryName)) return openEntryStream(**it, entryName, *e);
  return nullptr;
}

std::shared_ptr<ZipResourceFile> ExpansionSupport::getAPKExpansionZipFile(const Activity& context, int32_t mainVersion,
                                                                          int32_t patchVersion) {
  std::filesystem::path dir = Activity::expansionDirectory();
  std::string package = context.getPackageName();
  std::shared_ptr<ZipResourceFile> result;
  auto addFile = [&](const char* kind, int32_t version) {
    // Version 3 of package "game" gives "main.3.game.obb".
    std::filesystem::path file = dir / (std::string(kind) + "." + std::to_string(version) + "." + package + ".obb");
    std::error_code ec;
    // With the error code, a missing or inaccessible path counts as no file instead of throwing.
    if (!std::filesystem::is_regular_file(file, ec)) return;
    // Made only when a file is found, so null tells the caller that there was none.
    if (!result) result = std::make_shared<ZipResourceFile>();
    result->add(openArchive(file.string()));
  };
  // Main goes in before patch, because later archives hide earlier ones.
  if (mainVersion > 0) addFile("main", mainVersion);
  if (patchVersion > 0) addFile("patch", patchVersion);
  return result;
}

}  // namespace android
