// Script binding of AndroidHelper: a plain class whose New makes an object without state; every
// member is class-wide, the resolver's callback type included.
#include "bundle/Misc.h"
#include "package/AndroidHelper.h"
#include "package/AndroidZip.h"
#include "platform/engine/AssetBundle.h"
#include "platform/engine/BundleRequest.h"
#include "platform/script/Adapt.h"
#include "platform/script/Binder.h"
#include "platform/script/CallbackValue.h"
#include "platform/script/Value.h"

namespace {
using script::adapt;
using script::check;
using script::getter;
using script::push;
using script::setter;

int l_new(lua_State* L) {
  push(L, std::make_shared<AndroidHelper>());
  return 1;
}

// proxyLuaReadFile(fileName[, size]) -> buffer, size
int l_proxyLuaReadFile(lua_State* L) {
  // In C++ size is an output reference, which a script cannot pass. The optional argument only
  // gives it a starting value, and the outcome goes back as the second result.
  int32_t size = script::opt<int32_t>(L, 2, 0);
  engine::Bytes bytes = AndroidHelper::proxyLuaReadFile(check<std::string>(L, 1), size);
  // The buffer can be longer than the file: a packaged file of 3000 bytes arrives in the cached
  // 5120-byte buffer. The script therefore needs size to know where the content ends.
  push(L, bytes);
  push(L, size);
  return 2;
}

int l_getAndroid(lua_State* L) {
  auto zip = AndroidHelper::android.lock();
  push(L, zip && !zip->destroyed() ? zip.get() : nullptr);
  return 1;
}
int l_setAndroid(lua_State* L) {
  AndroidHelper::android = check<engine::ScenePtr<AndroidZip>>(L, 1);
  return 0;
}

// nil clears the resolver (the hook then refuses to run) rather than installing one that finds nothing.
int l_setReadFileTypeProxy(lua_State* L) {
  // A change takes effect from the next read, because proxyLuaReadFile calls a copy taken
  // beforehand. A resolver may therefore assign this field while it is running.
  AndroidHelper::ReadFileTypeProxy =
      lua_isnil(L, 1) ? AndroidHelper::READ_FILE_TYPE_PROXY{} : check<AndroidHelper::READ_FILE_TYPE_PROXY>(L, 1);
  return 0;
}

using K = script::Kind;
// The adapt entries take their signature from the C++ function they name. proxyLuaReadFile and
// android go through hand-written Lua functions, so their types are given explicitly and must be
// changed together with those functions.
const script::Member members[] = {
    {"LoadFromMemoryAssetBundle", K::Static, &adapt<&AndroidHelper::LoadFromMemoryAssetBundle>},
    {"LoadFromMemoryAsyncAssetBundle", K::Static, &adapt<&AndroidHelper::LoadFromMemoryAsyncAssetBundle>},
    {"AyncLoadFromMemoryAsyncAssetBundle", K::Static, &adapt<&AndroidHelper::AyncLoadFromMemoryAsyncAssetBundle>},
    {"MiscRead", K::Static, &adapt<&AndroidHelper::MiscRead>},
    {"proxyLuaReadFile", K::Static, &l_proxyLuaReadFile, nullptr,
     script::typed<script::Results<engine::Bytes, int32_t>(std::string, std::optional<int32_t>)>},
    {"init", K::Static, &adapt<&AndroidHelper::init>},
    {"android", K::StaticField, &l_getAndroid, &l_setAndroid, script::typed<std::optional<AndroidZip*>>},
    {"ReadFileTypeProxy", K::StaticField, &getter<&AndroidHelper::ReadFileTypeProxy>, &l_setReadFileTypeProxy},
    {"proxyLuaFilePath", K::StaticField, &getter<&AndroidHelper::proxyLuaFilePath>,
     &setter<&AndroidHelper::proxyLuaFilePath>},
    // The resolver's callback type, reached as AndroidHelper.READ_FILE_TYPE_PROXY(fn[, self]).
    {"READ_FILE_TYPE_PROXY", K::Static, &script::makeCallback<AndroidHelper::READ_FILE_TYPE_PROXY>},
};
}  // namespace

const script::MemberDoc androidHelperDocs[] = {
    {"New", "An object without state; everything is on the class."},
    {"LoadFromMemoryAssetBundle", "The bundle in the packaged file (nil when absent or no bundle).", "path, isNew"},
    {"LoadFromMemoryAsyncAssetBundle", "The same as a request done on a later frame.", "path, isNew"},
    {"AyncLoadFromMemoryAsyncAssetBundle", "Reads the packaged file in the background; done(path, request) on a later frame, or (path, nil) when the read failed or was refused.", "path, done"},
    {"MiscRead", "Reads the packaged file in the background and hands its bytes to misc's readBuffer (tag, outPath, useDech, bytesPerPixel, done as there).", "misc, path, isNew, tag, outPath, useDech, bytesPerPixel, done"},
    {"proxyLuaReadFile", "The script read hook: asks ReadFileTypeProxy where the file is (1 disk, 2 package) and reads it; the bytes and their length.", "fileName, size"},
    {"init", "Installs proxyLuaReadFile as the script loader's read hook."},
    {"android", "The reader component of background reads; nil until first needed."},
    {"ReadFileTypeProxy", "The resolver: fileName -> 1 for the file system, 2 for the package; it stores the file's location in proxyLuaFilePath."},
    {"proxyLuaFilePath", "Where the resolver found the file."},
    {"READ_FILE_TYPE_PROXY", "Makes a callback object of the resolver's type.", "fn, self"},
};

void bindAndroidHelper(lua_State* L) {
  script::registerClass(L, {.name = "AndroidHelper",
                            .kind = script::ClassKind::Plain,
                            .type = script::typeOf<AndroidHelper>(),
                            .construct = &l_new,
                            .constructTypes = script::typed<std::shared_ptr<AndroidHelper>()>,
                            .members = members,
                            .doc = "Helpers over the package reader: a per-file script resolver, bundles from packaged files, packaged bundles to Misc.",
                            .docs = androidHelperDocs});
}
