// Script callbacks in the run's profile (--profile): each call is an event named by its moment and
// where the function was defined ("onUpdate src/Lua/hero.lua:12"). Main thread only.
#pragma once
#include <lua.hpp>

#include "platform/engine/Trace.h"

namespace script {

// The event name of the function at fnIndex called for moment; looked up once per function and
// moment in a small table, so that a frame's calls format nothing. A function collected and another
// made at its address may inherit its name until the slot is taken by another.
engine::trace::Name callbackTraceName(lua_State* L, int fnIndex, const char* moment);

// scriptPcall of the function below nargs arguments, recorded as an event.
[[gnu::noinline]] int tracedPcall(lua_State* L, int nargs, int nresults, int handler, const char* moment);

}  // namespace script
