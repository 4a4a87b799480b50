/*
 * Loads a host Lua chunk and calls it with the FFI library and a function address, turning a
 * failed step into a HostError.
 */
#include "platform/script/FfiChunk.h"

#include <lua.hpp>

#include <string>

#include "platform/engine/HostError.h"

namespace script {

void runFfiChunk(lua_State* L, const char* source, size_t size, const char* name, void* function, int results) {
  const std::string chunkName = std::string("=") + name;
  // A failed step skips the later ones, so its message is on top.
  if (luaL_loadbuffer(L, source, size, chunkName.c_str()) != 0 ||
      (lua_getglobal(L, "require"), lua_pushliteral(L, "ffi"), lua_pcall(L, 1, 1, 0)) != 0 ||
      (lua_pushlightuserdata(L, function), lua_pcall(L, 2, results, 0)) != 0) {
    std::string why = lua_tostring(L, -1);
    lua_pop(L, 1);
    throw engine::HostError("cannot set up " + std::string(name) + ": " + why);
  }
}

}  // namespace script
