// A Lua chunk of the host's own that reaches a C function through the FFI: such a call stays inside
// a compiled trace, where a call of a C function through the Lua API would end it.
#pragma once
#include <cstddef>

struct lua_State;

namespace script {

// Runs source (named `name`) with the FFI library and the function's address as its arguments,
// leaving `results` results on the stack; throws engine::HostError("cannot set up NAME: ...").
void runFfiChunk(lua_State* L, const char* source, size_t size, const char* name, void* function, int results);

}  // namespace script
