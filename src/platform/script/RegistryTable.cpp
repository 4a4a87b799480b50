/*
 * Looks up a value in the registry by the address of its key and, when there is none, makes and
 * stores it. Either way one new value is left on the stack.
 */
#include "platform/script/RegistryTable.h"

namespace script {

void pushWeakTable(lua_State* L, const char* mode) {
  lua_newtable(L);
  lua_newtable(L);
  lua_pushstring(L, mode);
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
}

void pushRegistryTable(lua_State* L, const void* key, const char* mode) {
  lua_pushlightuserdata(L, const_cast<void*>(key));
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_istable(L, -1)) return;
  lua_pop(L, 1);
  if (mode) pushWeakTable(L, mode);
  else lua_newtable(L);
  lua_pushlightuserdata(L, const_cast<void*>(key));
  // lua_rawset pops the key and this copy, so the original table stays on top as the result.
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

void pushRegistryChunk(lua_State* L, const void* key, std::string_view source, const char* chunkName) {
  lua_pushlightuserdata(L, const_cast<void*>(key));
  lua_rawget(L, LUA_REGISTRYINDEX);
  // A chunk that returns nil stores nothing, so it would run again on the next call.
  if (!lua_isnil(L, -1)) return;
  lua_pop(L, 1);
  if (luaL_loadbuffer(L, source.data(), source.size(), chunkName) != 0) lua_error(L);
  lua_call(L, 0, 1);
  lua_pushlightuserdata(L, const_cast<void*>(key));
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

}  // namespace script
