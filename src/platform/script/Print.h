// The scripts' print: its arguments through tostring, joined by tabs, as one info line of the engine
// log.
#pragma once

struct lua_State;

namespace script {

// Sets the global print of L; needs the FFI library open.
void installPrint(lua_State* L);

}  // namespace script
