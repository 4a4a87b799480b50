// The package.loaders entry for native modules the game ships beside its scripts: `require "lpeg"`
// finds src/Lua/lpeg.so through the loader (in the package or the data directory), copies it once
// into DATA/.luahost/lib/ (SharedObjectCopy.h) and opens it with package.loadlib, taking
// luaopen_<name> as Lua's own C searcher does.
#pragma once

struct lua_State;

namespace script {

class Runtime;

// Pushes the searcher, a closure over rt and package.loadlib as it is now.
void pushNativeSearcher(lua_State* L, Runtime& rt);

}  // namespace script
