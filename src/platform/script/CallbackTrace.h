// Script callbacks in the run's profile (--profile): events named by the moment and where the
// function was defined ("onUpdate src/Lua/hero.lua:12"), counting their calls: one a call made from
// C, one a run of calls under the same name in the frame's loop (FrameDispatch.lua). Main thread only.
#pragma once
#include <lua.hpp>

#include "platform/engine/Trace.h"

namespace script {

// The event name of the function at fnIndex (its registry reference ref) called for moment; looked
// up once per function and moment in a table by reference, so that a frame's calls format nothing.
// A function collected and another made at its address under the same reference may inherit its
// name.
engine::trace::Name callbackTraceName(lua_State* L, int fnIndex, int ref, const char* moment);

// scriptPcall of the function below nargs arguments, recorded as an event.
[[gnu::noinline]] int tracedPcall(lua_State* L, int nargs, int nresults, int handler, int ref, const char* moment);

}  // namespace script
