// Tables the host keeps in the registry under a light-userdata key, made on first use; and the weak
// tables (caches by object) most of them are.
#pragma once
#include <lua.hpp>

namespace script {

// Pushes a new empty table whose entries are weak by mode ("k", "v" or "kv").
void pushWeakTable(lua_State* L, const char* mode);
// Pushes registry[key], made on first use: a plain table, or a weak one when mode is given.
void pushRegistryTable(lua_State* L, const void* key, const char* mode = nullptr);

}  // namespace script
