// AndroidZip: files inside the installed package by asset path ("assets/" + path), read through the
// native package reader on the caller's thread into size-graded cached buffers, or on the package
// worker with the result handed to a completion callback on the next frame (PackageReaderComponent,
// which also says which thread owns what).
#pragma once
#include <cstdint>
#include <string>

#include "package/PackageReaderComponent.h"

class AndroidZip : public PackageReaderComponent<AndroidZip> {
 public:
  // Sets up the package reader on the current activity's package file.
  static void init(bool supportValue);
  static bool hasZipFile(const std::string& path);
  // Length in bytes, -1 when absent.
  static int32_t getFileLength(const std::string& path);
  // isNew: a buffer of exactly the file's length; otherwise the shared cached buffer of its size
  // class, valid for getFileLength bytes until the next cached read of that class. Null when absent.
  static engine::Bytes loadZipFile(const std::string& path, bool isNew);
  static std::string getAssetPath(const std::string& path);
  // The worker's read into ayncBuffer; size gets the length found (-1 when absent).
  static engine::Bytes loadZipFileAync(const std::string& path, int32_t& size);
};
