// The script layer's side of making a decode result's values ahead (MiscAhead.h).
#pragma once
#include <cstddef>

#include "bundle/MiscINFO.h"
#include "platform/script/Value.h"

// Installs the script layer as Misc::ahead.
void installMiscAhead();
// When values were made ahead for info's current list: pushes their list table, sets `made` to the
// number of entries it holds and forgets it there (the caller keeps it from then on). Else false,
// nothing pushed.
bool takeAheadList(lua_State* L, const MiscINFO& info, size_t& made);
