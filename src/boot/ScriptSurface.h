// Registers every host class that scripts can reach, in its order; the script runtime calls it once
// when it starts, before the scripts' "Main" runs.
#pragma once

struct lua_State;

void registerScriptSurface(lua_State* L);
