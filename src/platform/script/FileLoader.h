// What the script runtime needs of the host's script file loader: every module load and the start
// script go through it. The host's loader derives from this.
#pragma once
#include <cstdint>
#include <string>

#include "platform/engine/Bytes.h"

namespace script {

class FileLoader {
 public:
  virtual ~FileLoader() = default;
  virtual void Dispose() = 0;
  // The file's bytes (valid in the first `size` bytes) or null when not found.
  virtual engine::Bytes ReadFile(const std::string& fileName, int32_t& size) = 0;
  // Where the last ReadFile found its file, as its search pattern made it; empty when it did not
  // say. Chunks are named after it, so that error positions name the script's file.
  virtual const std::string& foundPath() const {
    static const std::string none;
    return none;
  }
  // The "\n\tno file '...'" text for a name that was not found.
  virtual std::string FindFileError(const std::string& fileName) = 0;
  // A native module (shared object) the game ships for the module path `name` ("a/b"), valid in
  // the first `size` bytes, or null when it has none; foundPath() names where it was found.
  virtual engine::Bytes ReadNative(const std::string&, int32_t& size) {
    size = 0;
    return nullptr;
  }
  // The "\n\tno file '...'" lines of the places ReadNative looked in.
  virtual std::string FindNativeError(const std::string&) { return ""; }
  // Adds a search pattern at the front or the end; false when it is already there.
  virtual bool AddSearchPath(const std::string& path, bool front) = 0;
};

}  // namespace script
