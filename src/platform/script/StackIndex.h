// A stack index that stays put while values are pushed: LuaJIT has no lua_absindex.
#pragma once
#include <lua.hpp>

namespace script {

// idx made absolute; pseudo-indices (the registry, upvalues) are left as they are.
inline int absoluteIndex(lua_State* L, int idx) {
  return idx < 0 && idx > LUA_REGISTRYINDEX ? lua_gettop(L) + idx + 1 : idx;
}

}  // namespace script
