// The script file loader: finds Lua files through an ordered list of search patterns (or in asset
// bundles registered by name), reads them into one shared buffer, unpacks LZMA-marked files, and
// builds the "no file" text for names it cannot find. Three hooks can replace the name, the
// existence test and the read.
// Main thread only: the shared buffer is lent to every reader and is valid until the next read.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/AssetBundle.h"
#include "platform/engine/Bytes.h"
#include "platform/script/CallbackTypes.h"
#include "platform/script/FileLoader.h"

class LuaFileUtils : public script::FileLoader {
 public:
  // (fileName, size) -> bytes: fileName is none when no search pattern matched; a native hook sets
  // size, a script hook gets its value and cannot change it (its buffer counts whole for the LZMA
  // marker and the decode).
  using READ_FILE_PROXY = script::ReadFileProxy;
  using EXISTS_FILE_PROXY = script::ExistsFileProxy;  // (path) -> exists
  using LUA_FILE_RAW = script::LuaFileRaw;            // (fileName) -> the name to read; none keeps fileName

  // The current loader, shared with whoever else holds it (the runtime, scripts).
  static std::shared_ptr<LuaFileUtils> instance;
  static int32_t MAX_BUFF_SIZE;
  static engine::Bytes buffer;

  // A new loader (or one of a subclass), which becomes the current one.
  template <class Loader = LuaFileUtils>
  static std::shared_ptr<Loader> New() {
    std::shared_ptr<Loader> loader(new Loader());
    instance = loader;
    return loader;
  }
  // The current loader; creates one when there is none.
  static std::shared_ptr<LuaFileUtils> Instance();
  // The shared buffer with at least length bytes; it grows but never shrinks.
  static engine::Bytes getBuffer(int32_t length);
  static std::string GetOSDir();
  // A file-system file read whole into the shared buffer (size = its length); null with size 0 when
  // there is no such file. Read failures, short reads and files over 2 GiB are thrown.
  static engine::Bytes readFromDisk(const std::string& path, int32_t& size);

  bool beZip = false;
  std::vector<std::string> searchPaths;
  std::map<std::string, std::shared_ptr<engine::AssetBundle>> zipMap;
  READ_FILE_PROXY ReadFileProxy;
  EXISTS_FILE_PROXY ExistsFileProxy;
  LUA_FILE_RAW LuaFileRaw;

  void Dispose() override;
  engine::Bytes ReadFile(const std::string& fileName, int32_t& size) override;
  std::string FindFileError(const std::string& fileName) override;
  const std::string& foundPath() const override { return foundPath_; }
  bool AddSearchPath(const std::string& path, bool front) override;
  // A native module beside the scripts: each "?.lua" pattern with ".so" in place of ".lua", through
  // the same hooks as a script (no name hook, no LZMA: the bytes are the shared object as shipped).
  engine::Bytes ReadNative(const std::string& name, int32_t& size) override;
  std::string FindNativeError(const std::string& name) override;

  bool RemoveSearchPath(const std::string& path);
  void AddSearchBundle(const std::string& name, std::shared_ptr<engine::AssetBundle> bundle);
  // The first candidate that exists, the name itself (with ".lua") when absolute, "" for "", or none.
  std::optional<std::string> FindFile(const std::string& fileName);

 protected:
  LuaFileUtils() = default;

 private:
  engine::Bytes readBundle(std::string fileName, int32_t& size);
  engine::Bytes readFirstOnDisk(const std::string& fileName, int32_t& size);

  std::string foundPath_;
};
