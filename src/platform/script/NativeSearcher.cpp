#include "platform/script/NativeSearcher.h"

#include <lua.hpp>

#include <algorithm>
#include <exception>
#include <string>

#include "platform/engine/Engine.h"
#include "platform/script/Runtime.h"
#include "platform/script/SharedObjectCopy.h"

namespace script {
namespace {

struct Found {
  std::string copy;     // the file to open; empty on a miss
  std::string inGame;   // where the loader found it
  std::string message;  // the miss's "no file" lines, or why the copy failed
  bool failed = false;
};

// Lua's rule for the open function: what follows the first '-' of the name, dots made '_'.
std::string openFunctionOf(std::string name) {
  if (size_t mark = name.find('-'); mark != std::string::npos) name.erase(0, mark + 1);
  std::replace(name.begin(), name.end(), '.', '_');
  return "luaopen_" + name;
}

// Every C++ object of the search lives and dies in here.
Found find(Runtime& rt, const char* module) {
  Found f;
  std::string path = module;
  std::replace(path.begin(), path.end(), '.', '/');
  try {
    int32_t size = 0;
    engine::Bytes bytes = rt.loader().ReadNative(path, size);
    if (!bytes) {
      f.message = rt.loader().FindNativeError(path);
      return f;
    }
    f.inGame = rt.loader().foundPath();
    engine::Engine* e = engine::Engine::current();
    if (!e || e->persistentDataPath().empty()) throw std::runtime_error("there is no data directory to copy it into");
    const size_t valid = std::min(size_t(std::max<int32_t>(size, 0)), bytes->size());
    f.copy = copySharedObject(e->persistentDataPath() + "/.luahost/lib", bytes->data(), valid);
  } catch (const std::exception& e) {
    f.failed = true;
    f.message = "error loading module '" + std::string(module) + "' from the game's file '" + f.inGame + "':\n\t" + e.what();
  }
  return f;
}

enum class Outcome { Miss, Failed, Copied };

// Pushes the miss's text, the failure's text, or the copy's path, the game's path and the open
// function's name.
Outcome pushFound(lua_State* L, Runtime& rt, const char* module) {
  Found f = find(rt, module);
  if (f.copy.empty() || f.failed) {
    lua_pushlstring(L, f.message.data(), f.message.size());
    return f.failed ? Outcome::Failed : Outcome::Miss;
  }
  lua_pushlstring(L, f.copy.data(), f.copy.size());
  lua_pushlstring(L, f.inGame.data(), f.inGame.size());
  const std::string open = openFunctionOf(module);
  lua_pushlstring(L, open.data(), open.size());
  return Outcome::Copied;
}

// No C++ object is alive where this raises.
int searcher(lua_State* L) {
  auto* rt = static_cast<Runtime*>(lua_touserdata(L, lua_upvalueindex(1)));
  const char* module = luaL_checkstring(L, 1);
  switch (pushFound(L, *rt, module)) {
    case Outcome::Miss: return 1;
    case Outcome::Failed: return lua_error(L);
    case Outcome::Copied: break;
  }
  const int copy = lua_gettop(L) - 2, inGame = copy + 1, open = copy + 2;
  lua_pushvalue(L, lua_upvalueindex(2));
  lua_pushvalue(L, copy);
  lua_pushvalue(L, open);
  lua_call(L, 2, 2);
  if (lua_isfunction(L, -2)) {
    lua_pop(L, 1);
    return 1;
  }
  return luaL_error(L, "error loading module '%s' from the game's file '%s' (copied to '%s'):\n\t%s", module,
                    lua_tostring(L, inGame), lua_tostring(L, copy), lua_tostring(L, -1));
}

}  // namespace

void pushNativeSearcher(lua_State* L, Runtime& rt) {
  lua_pushlightuserdata(L, &rt);
  // Lua's own loadlib, taken now: it keeps the library open for the state's life.
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "loadlib");
  lua_remove(L, -2);
  lua_pushcclosure(L, searcher, 2);
}

}  // namespace script
