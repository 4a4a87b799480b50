// Tables the host keeps in the registry under a light-userdata key, made on first use; and the weak
// tables (caches by object) most of them are.
#pragma once
#include <lua.hpp>

#include <string_view>

namespace script {

// Pushes a new empty table whose entries are weak by mode ("k", "v" or "kv").
void pushWeakTable(lua_State* L, const char* mode);
// Pushes registry[key], made on first use: a plain table, or a weak one when mode is given.
void pushRegistryTable(lua_State* L, const void* key, const char* mode = nullptr);
// Pushes the value of a registry reference, nil for none (0 or less). Inline: frames push thousands.
[[gnu::always_inline]] inline void pushReference(lua_State* L, int ref) {
  if (ref > 0) lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
  else lua_pushnil(L);
}
// Pushes registry[key], made on first use as the result of running the Lua chunk source (named
// chunkName in its errors): the host's own Lua helpers are compiled once per runtime.
void pushRegistryChunk(lua_State* L, const void* key, std::string_view source, const char* chunkName);

}  // namespace script
