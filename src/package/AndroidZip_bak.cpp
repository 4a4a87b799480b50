/*
 * Finds and reads packaged files in an expansion zip that init opens for the installed version
 * code. While no zip is open, every lookup reports the file as absent. Requests first choose an
 * entry name with getAssetPath, which itself probes the zip in a 32-bit process. Both load methods
 * then share one read function and differ in the buffer it fills.
 */
#include "package/AndroidZip_bak.h"

#include <climits>

#include "platform/android/Player.h"

namespace {

// A descriptor of the entry, closed at once: whether it is there, and its length (-1 when not).
int64_t descriptorLength(const std::string& entry) {
  auto fd = AndroidZip_bak::assets ? AndroidZip_bak::assets->getAssetFileDescriptor(entry) : nullptr;
  if (!fd) return -1;
  fd->close();
  return fd->getLength();
}

// The read both forms share: into a new buffer of the entry's length, or into cache's slot buffer.
engine::Bytes read(const std::string& path, CacheMemory* cache, int32_t& size) {
  try {
    std::string entry = AndroidZip_bak::getAssetPath(path);
    // A missing zip also gives -1 here, so the dereference of assets below is reached only when
    // one is open.
    if (descriptorLength(entry) < 0) return nullptr;
    auto stream = AndroidZip_bak::assets->getInputStream(entry);
    if (!stream) return nullptr;
    InputStreamWrapper wrapper(std::move(stream));
    // The length is 64-bit while size and the buffer calls take 32 bits, so a larger entry is
    // turned away before the narrowing cast.
    if (wrapper.Length() > INT32_MAX) return nullptr;
    size = int32_t(wrapper.Length());
    engine::Bytes bytes = cache ? cache->getBuffer(size) : engine::makeBytes(size_t(size));
    wrapper.Read(*bytes, 0, size);
    return bytes;
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace

void AndroidZip_bak::init(bool supportValue) {
  support = supportValue;
  const android::Activity& activity = android::Player::currentActivity;
  int32_t versionCode = activity.getPackageManager()->getPackageInfo(activity.getPackageName(), 0).versionCode;
  assets = android::ExpansionSupport::getAPKExpansionZipFile(activity, versionCode, 0);
}

std::string AndroidZip_bak::getAssetPath(const std::string& path) {
  // With 4-byte pointers, "lua/a.bin" is first looked up as "assets/_32/lua/a.bin" and falls back
  // to "assets/lua/a.bin" when that entry is absent.
  if (pointerSize == 4) {
    std::string narrow = "assets/_32/" + path;
    if (descriptorLength(narrow) >= 0) return narrow;
  }
  return "assets/" + path;
}

bool AndroidZip_bak::hasZipFile(const std::string& path) { return descriptorLength(getAssetPath(path)) >= 0; }

int32_t AndroidZip_bak::getFileLength(const std::string& path) {
  int64_t length = descriptorLength(getAssetPath(path));
  return length >= 0 && length <= INT32_MAX ? int32_t(length) : -1;
}

engine::Bytes AndroidZip_bak::loadZipFile(const std::string& path, bool isNew) {
  int32_t size = -1;
  return read(path, isNew ? nullptr : &buffer, size);
}

engine::Bytes AndroidZip_bak::loadZipFileAync(const std::string& path, int32_t& size) {
  // read assigns size only once it has the stream's length, so an absent entry leaves this -1 for
  // the caller.
  size = -1;
  return read(path, &ayncBuffer, size);
}
