/*
 * Answers presence, length and content requests for packaged files by passing an "assets/" entry
 * name to the native package reader, which init points at the installed package. Both load methods
 * ask for the length first and then fill a buffer of at least that size.
 */
#include "package/AndroidZip.h"

#include "platform/android/Player.h"
#include "platform/reader/PackageReader.h"

void AndroidZip::init(bool supportValue) {
  support = supportValue;
  std::string package = android::Player::currentActivity.getPackageResourcePath();
  reader::SetupAssetManager(package.c_str());
}

std::string AndroidZip::getAssetPath(const std::string& path) { return "assets/" + path; }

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
  // The length is known to be non-negative here, so the cast cannot wrap. A 6000-byte file read
  // through the cache lands in the 10240-byte slot, and the bytes after the first 6000 are not
  // part of it.
  engine::Bytes bytes = isNew ? engine::makeBytes(size_t(length)) : buffer.getBuffer(length);
  reader::loadAsset(entry.c_str(), bytes->data(), length);
  return bytes;
}

engine::Bytes AndroidZip::loadZipFileAync(const std::string& path, int32_t& size) {
  std::string entry = getAssetPath(path);
  size = reader::getAssetLength(entry.c_str());
  if (size < 0) return nullptr;
  // Uses a cache separate from loadZipFile's, so a worker read does not overwrite a buffer that
  // loadZipFile has handed out.
  engine::Bytes bytes = ayncBuffer.getBuffer(size);
  reader::loadAsset(entry.c_str(), bytes->data(), size);
  return bytes;
}
