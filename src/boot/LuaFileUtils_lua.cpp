// Script binding of LuaFileUtils, in the binding layer's namespace table "Script". Scripts' New makes
// the new loader the current one; Instance is read-only.
#include "boot/LuaFileUtils.h"
#include "platform/script/Adapt.h"
#include "platform/script/Binder.h"
#include "platform/script/CallbackValue.h"
#include "platform/script/Value.h"

namespace {
using script::adapt;
using script::check;
using script::field;
using script::getter;
using script::push;

// New makes the loader current before the script receives it, and the one it replaces lives on
// only while something else still holds it. Hooks belong to one loader object, so those that
// Main::onInit puts on the current loader when hasZip is false do not carry over to a loader made
// here.
int l_new(lua_State* L) {
  push(L, LuaFileUtils::New());
  return 1;
}

// Reading the field runs this call, which can create a loader, so a script cannot use it to test
// whether one exists.
int l_getInstance(lua_State* L) {
  push(L, LuaFileUtils::Instance());
  return 1;
}

// One argument appends; two give the position.
int l_AddSearchPath(lua_State* L) {
  auto& loader = script::self<LuaFileUtils>(L);
  // The count leaves out self, which sits at stack index 1. With just a pattern it is 1 and front
  // is false; with a pattern and a flag it is 2, and the flag is read at index 3.
  bool front = script::argCount(L) >= 2 ? check<bool>(L, 3) : false;
  push(L, loader.AddSearchPath(check<std::string>(L, 2), front));
  return 1;
}

// A hook field: a function (or {fn, self}, or a hook object) sets it; nil clears it, so that the
// loader falls back to its own search and read rather than to a no-op hook that finds nothing.
template <auto M>
int setHook(lua_State* L) {
  auto& loader = script::self<LuaFileUtils>(L);
  using Hook = std::remove_reference_t<decltype(loader.*M)>;
  // The hook type comes from the member M points to, so one body serves three different
  // signatures. The new hook is built in full before the assignment, so an error raised by check
  // leaves the former one in place.
  loader.*M = lua_isnil(L, 2) ? Hook{} : check<Hook>(L, 2);
  return 0;
}

// Returns the buffer and the size.
int l_ReadFile(lua_State* L) {
  auto& loader = script::self<LuaFileUtils>(L);
  // Lua has no reference parameters, so the size that ReadFile writes here goes back as a second
  // result.
  int32_t size = 0;
  engine::Bytes bytes = loader.ReadFile(check<std::string>(L, 2), size);
  // The push order is the result order: bytes, then size. The script must go by size and not by
  // the buffer's own length, because the shared buffer never shrinks: after a 5000-byte file, a
  // 300-byte file read into it comes back with size 300 in at least 5000 bytes.
  push(L, bytes);
  push(L, size);
  return 2;
}

using K = script::Kind;
// Plain signatures go through adapt. A hand-written function is needed where an argument may be
// left out, a size is handed back or nil has its own meaning. The l_ functions show only a
// lua_State*, so their entries state the script signature through script::typed.
const script::Member members[] = {
    {"Dispose", K::Method, &adapt<&LuaFileUtils::Dispose>},
    {"AddSearchPath", K::Method, &l_AddSearchPath, nullptr, script::typed<bool(std::string), bool(std::string, bool)>},
    {"RemoveSearchPath", K::Method, &adapt<&LuaFileUtils::RemoveSearchPath>},
    {"AddSearchBundle", K::Method, &adapt<&LuaFileUtils::AddSearchBundle>},
    {"FindFile", K::Method, &adapt<&LuaFileUtils::FindFile>},
    {"ReadFile", K::Method, &l_ReadFile, nullptr, script::typed<script::Results<engine::Bytes, int32_t>(std::string)>},
    {"FindFileError", K::Method, &adapt<&LuaFileUtils::FindFileError>},
    {"getBuffer", K::Static, &adapt<&LuaFileUtils::getBuffer>},
    {"GetOSDir", K::Static, &adapt<&LuaFileUtils::GetOSDir>},
    field<&LuaFileUtils::beZip>("beZip"),
    field<&LuaFileUtils::MAX_BUFF_SIZE>("MAX_BUFF_SIZE"),
    field<&LuaFileUtils::buffer>("buffer"),
    {"Instance", K::StaticField, &l_getInstance, nullptr, script::typed<std::shared_ptr<LuaFileUtils>>},
    {"ReadFileProxy", K::Field, &getter<&LuaFileUtils::ReadFileProxy>, &setHook<&LuaFileUtils::ReadFileProxy>},
    {"ExistsFileProxy", K::Field, &getter<&LuaFileUtils::ExistsFileProxy>, &setHook<&LuaFileUtils::ExistsFileProxy>},
    {"LuaFileRaw", K::Field, &getter<&LuaFileUtils::LuaFileRaw>, &setHook<&LuaFileUtils::LuaFileRaw>},
    {"READ_FILE_PROXY", K::Static, &script::makeCallback<LuaFileUtils::READ_FILE_PROXY>},
    {"EXISTS_FILE_PROXY", K::Static, &script::makeCallback<LuaFileUtils::EXISTS_FILE_PROXY>},
    {"LUA_FILE_RAW", K::Static, &script::makeCallback<LuaFileUtils::LUA_FILE_RAW>},
};
}  // namespace

// The names repeat those in members, so renaming a member means changing both tables. New appears
// only here, because it comes from the construct entry of the registration.
const script::MemberDoc loaderDocs[] = {
    {"New", "A new loader, which becomes the current one (Instance)."},
    {"Dispose", "Drops the loader's search patterns and unloads its bundles; it is no longer the current loader."},
    {"AddSearchPath", "Adds a search pattern (\"dir/?.lua\"), at the front when front is true; false when it was there.", "pattern, front"},
    {"RemoveSearchPath", "Removes a search pattern; false when it was not there.", "pattern"},
    {"AddSearchBundle", "Registers a bundle whose text assets are scripts under name.", "name, bundle"},
    {"FindFile", "The first file the search patterns find for fileName, or nil.", "fileName"},
    {"ReadFile", "Reads the script fileName into the shared buffer: the bytes and their length (nil, 0 when not found).", "fileName"},
    {"FindFileError", "The \"no file\" lines that say where fileName was looked for.", "fileName"},
    {"getBuffer", "The shared buffer, grown to at least length bytes.", "length"},
    {"GetOSDir", "The platform's folder name (\"Android\")."},
    {"beZip", "Whether scripts are read from registered bundles instead of files."},
    {"MAX_BUFF_SIZE", "The shared buffer's size, in bytes."},
    {"buffer", "The shared buffer, lent to every read until the next one."},
    {"Instance", "The current loader (made when there is none)."},
    {"ReadFileProxy", "A hook that replaces the read: (fileName, size) -> bytes."},
    {"ExistsFileProxy", "A hook that replaces the existence test: (path) -> boolean."},
    {"LuaFileRaw", "A hook that renames a file before it is read: (fileName) -> name, nil keeps it."},
    {"READ_FILE_PROXY", "Makes a callback object of the read hook's type.", "fn, self"},
    {"EXISTS_FILE_PROXY", "Makes a callback object of the existence hook's type.", "fn, self"},
    {"LUA_FILE_RAW", "Makes a callback object of the rename hook's type.", "fn, self"},
};

// Scripts can build a loader only through l_new, since the C++ constructor is protected. It takes
// no arguments and returns a shared_ptr, so the script becomes one of the loader's owners.
void bindLuaFileUtils(lua_State* L) {
  // Designated initializers must keep the order in which the struct declares its fields, so a new
  // entry has to go in its declared place.
  script::registerClass(L, {.name = "LuaFileUtils",
                            .table = "Script",
                            .kind = script::ClassKind::Plain,
                            .type = script::typeOf<LuaFileUtils>(),
                            .construct = &l_new,
                            .constructTypes = script::typed<std::shared_ptr<LuaFileUtils>()>,
                            .members = members,
                            .doc = "The script file loader: finds Lua files through its search patterns (or in registered bundles) and reads them.",
                            .docs = loaderDocs});
}
