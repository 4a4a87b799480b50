// Engine.Bundle (an asset bundle: its text assets by name, unloading) and Engine.BundleRequest (a
// load from memory that is done on a later frame). Neither has New: bundles come from loads.
#include "platform/engine/AssetBundle.h"
#include "platform/engine/Assets.h"
#include "platform/engine/BundleRequest.h"
#include "platform/engine/Engine.h"
#include "platform/engine/HostError.h"
#include "platform/script/DeclaredTypes.h"
#include "platform/script/Value.h"

namespace script {
namespace {

using engine::AssetBundle;
using engine::BundleRequest;

// Lets scripts load asset bundles from byte arrays, at once or through a request they poll, then
// read text assets out of them and unload them. The static loaders go to the running engine's
// assets, looked up anew at each call, so an engine must be running by then. The methods and
// fields instead work on the object they are called on. Two member tables and their doc tables
// feed the class registration at the end.
engine::Assets& assets() { return engine::Engine::running().assets(); }

int l_loadFromMemory(lua_State* L) {
  push(L, assets().loadBundleFromMemory(check<engine::Bytes>(L, 1)));
  return 1;
}
// The request is handed over at once; bytes that hold no bundle show up later, as a nil bundle on
// a request that is done.
int l_loadFromMemoryAsync(lua_State* L) {
  push(L, assets().loadBundleFromMemoryAsync(check<engine::Bytes>(L, 1)));
  return 1;
}

// A copy: the script may write into its array, the bundle's asset stays as loaded.
int l_loadTextAsset(lua_State* L) {
  // The name is argument 2 because the bundle itself is argument 1. A null asset stays null and is
  // not dereferenced, so the script gets nil rather than an empty array.
  engine::Bytes asset = self<AssetBundle>(L).loadTextAsset(check<std::string>(L, 2));
  push(L, asset ? std::make_shared<engine::FixedBuffer>(*asset) : engine::Bytes{});
  return 1;
}
// Called without an argument, this passes false, so the assets already loaded from the bundle are
// kept.
int l_unload(lua_State* L) {
  self<AssetBundle>(L).unload(opt<bool>(L, 2, false));
  return 0;
}

int l_isDone(lua_State* L) {
  push(L, self<BundleRequest>(L).isDone());
  return 1;
}
// Nil alone does not tell a pending load from a failed one: scripts must read isDone as well.
int l_bundle(lua_State* L) {
  push(L, self<BundleRequest>(L).bundle());
  return 1;
}

// The typed signatures leave out the object itself: LoadTextAsset declares one string, though its
// function reads it at index 2.
const Member bundleMembers[] = {
    {"LoadFromMemory", Kind::Static, &l_loadFromMemory, nullptr,
     typed<std::optional<std::shared_ptr<AssetBundle>>(engine::Bytes)>},
    {"LoadFromMemoryAsync", Kind::Static, &l_loadFromMemoryAsync, nullptr, typed<std::shared_ptr<BundleRequest>(engine::Bytes)>},
    {"LoadTextAsset", Kind::Method, &l_loadTextAsset, nullptr, typed<std::optional<engine::Bytes>(std::string)>},
    {"Unload", Kind::Method, &l_unload, nullptr, typed<void(std::optional<bool>)>},
};

const Member requestMembers[] = {
    {"isDone", Kind::Field, &l_isDone, nullptr, typed<bool>},
    {"bundle", Kind::Field, &l_bundle, nullptr, typed<std::optional<std::shared_ptr<AssetBundle>>>},
};

}  // namespace

// Entries carry the same names as in bundleMembers, so a renamed member needs its entry here
// renamed too.
const script::MemberDoc bundleDocs[] = {
    {"LoadFromMemory", "The bundle in bytes, or nil when they hold none.", "bytes"},
    {"LoadFromMemoryAsync", "Starts loading the bundle in bytes; the request is done on a later frame.", "bytes"},
    {"LoadTextAsset", "The bytes of the text asset of that name, or nil.", "name"},
    {"Unload", "Unloads the bundle; the assets loaded from it go too when unloadAllLoadedObjects is true.", "unloadAllLoadedObjects"},
};

const script::MemberDoc bundleRequestDocs[] = {
    {"isDone", "Whether the load has finished."},
    {"bundle", "The loaded bundle, nil until done or when the bytes held none."},
};

void bindBundle(lua_State* L) {
  registerClass(L, {.name = "Bundle", .table = "Engine", .type = typeOf<AssetBundle>(), .members = bundleMembers,
                    .doc = "An asset bundle loaded from bytes; its text assets are read by name.",
                    .docs = bundleDocs});
  registerClass(
      L, {.name = "BundleRequest", .table = "Engine", .type = typeOf<BundleRequest>(), .members = requestMembers,
          .doc = "The loading of a bundle that LoadFromMemoryAsync started.",
          .docs = bundleRequestDocs});
}

}  // namespace script
