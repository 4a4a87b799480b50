/*
 * Replaces the global require with one that walks package.loaders itself, keeping the host
 * searcher's miss text apart from the others' until the error is raised. One call's state sits in
 * fixed stack slots, which the helpers read and write directly.
 */
#include "platform/script/Require.h"

#include <lua.hpp>

namespace script {
namespace {

// package.loaded[name] while its module runs, so that a module requiring itself is caught.
char kLoading;

// Absolute stack indices: require must push its values in exactly this order.
enum Slot { NAME = 1, LOADED, LOADERS, LOADER_TEXT, OTHER_TEXT };

// Appends the string on top to the accumulator at slot, popping it.
void appendTo(lua_State* L, int slot) {
  lua_pushvalue(L, slot);
  lua_insert(L, -2);
  lua_concat(L, 2);
  lua_replace(L, slot);
}

[[noreturn]] void raiseMiss(lua_State* L) {
  const char* name = lua_tostring(L, NAME);
  if (lua_objlen(L, LOADER_TEXT) > 0) {
    lua_pushvalue(L, LOADER_TEXT);
  } else {
    lua_pushfstring(L, "module '%s' not found:", name);
  }
  lua_pushvalue(L, OTHER_TEXT);
  lua_concat(L, 2);
  lua_error(L);
  __builtin_unreachable();
}

int require(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  lua_settop(L, NAME);
  lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
  lua_getfield(L, LOADED, name);
  if (lua_toboolean(L, -1)) {
    // The marker is truthy, so it lands here. A module that raised an error leaves it behind,
    // hence "or previous error".
    if (lua_touserdata(L, -1) == &kLoading) luaL_error(L, "loop or previous error loading module '%s'", name);
    return 1;
  }
  lua_pop(L, 1);
  lua_getfield(L, lua_upvalueindex(1), "loaders");
  if (!lua_istable(L, LOADERS)) luaL_error(L, "'package.loaders' must be a table");
  lua_pushliteral(L, "");
  lua_pushliteral(L, "");
  const lua_CFunction loaderSearcher = lua_tocfunction(L, lua_upvalueindex(2));
  for (int i = 1;; ++i) {
    lua_rawgeti(L, LOADERS, i);
    if (lua_isnil(L, -1)) raiseMiss(L);
    // Compares the C function alone, so the closure's upvalues don't matter; a searcher written in
    // Lua gives null here.
    const bool isLoader = lua_tocfunction(L, -1) == loaderSearcher;
    lua_pushstring(L, name);
    lua_call(L, 1, 1);
    if (lua_isfunction(L, -1)) break;
    if (lua_isstring(L, -1)) {
      appendTo(L, isLoader ? LOADER_TEXT : OTHER_TEXT);
    } else {
      lua_pop(L, 1);
    }
  }
  lua_pushlightuserdata(L, &kLoading);
  lua_setfield(L, LOADED, name);
  lua_pushstring(L, name);
  lua_call(L, 1, 1);
  // A nil result keeps whatever the module stored in package.loaded itself; if the marker is still
  // there, true takes its place.
  if (!lua_isnil(L, -1)) lua_setfield(L, LOADED, name);
  lua_getfield(L, LOADED, name);
  if (lua_touserdata(L, -1) == &kLoading) {
    lua_pushboolean(L, 1);
    lua_pushvalue(L, -1);
    lua_setfield(L, LOADED, name);
  }
  return 1;
}

}  // namespace

void installRequire(lua_State* L, lua_CFunction loaderSearcher) {
  // Becomes upvalue 1, the searcher upvalue 2, as require reads them.
  lua_getglobal(L, "package");
  lua_pushcfunction(L, loaderSearcher);
  lua_pushcclosure(L, require, 2);
  lua_setglobal(L, "require");
}

}  // namespace script
