/*
 * Reads packaged files by turning a caller's path into an entry name under "assets/" and asking
 * the native reader for its length and bytes. init() has to run first, since it points that reader
 * at the package. Both loaders take the length first, pick a buffer of sufficient size and fill it
 * through readInto().
 */
#include "package/AndroidZip.h"

#include "platform/android/Player.h"
#include "platform/engine/Log.h"
#include "platform/reader/PackageReader.h"

void AndroidZip::init(bool supportValue) {
  support = supportValue;
  std::string package = android::Player::currentActivity.getPackageResourcePath();
  reader::SetupAssetManager(package.c_str());
}

std::string AndroidZip::getAssetPath(const std::string& path) { return "assets/" + path; }

namespace {

// A damaged entry counts as missing: its buffer would hold part of it, or a file read before it.
engine::Bytes readInto(const std::string& entry, engine::Bytes bytes, int32_t length) {
  if (reader::loadAsset(entry.c_str(), bytes->data(), length) == length) return bytes;
  engine::Log::warning("cannot read the packaged file " + entry + ": the package is damaged there");
  return nullptr;
}

}  // namespace

bool AndroidZip::hasZipFile(const std::string& path) {
  return reader::existsAsset(getAssetPath(path).c_str()) != 0;
}

int32_t AndroidZip::getFileLength(const std::string& path) {
  return reader::getAssetLength(getAssetPath(path).c_str());
}

engine::Bytes AndroidZip::loadZipFile(const std::string& path, bool isNew) {
  std::string entry = getAssetPath(path);
  int32_t length = reader::getAssetLength(entry.c_str());
  if (length < 0) return nullptr;
  // Only a negative length means absent, so an empty file is still read. A 6000-byte file gets
  // 6000 bytes when isNew, else the shared 10240-byte slot.
  return readInto(entry, isNew ? engine::makeBytes(size_t(length)) : buffer.getBuffer(length), length);
}

engine::Bytes AndroidZip::loadZipFileAync(const std::string& path, int32_t& size) {
  std::string entry = getAssetPath(path);
  size = reader::getAssetLength(entry.c_str());
  if (size < 0) return nullptr;
  return readInto(entry, ayncBuffer.getBuffer(size), size);
}
