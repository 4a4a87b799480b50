#include "boot/ScriptSurface.h"

// Each binding file beside its class defines one of these.
void bindFileUtils(lua_State* L);
void bindAndroidZip(lua_State* L);
void bindLuaFileUtils(lua_State* L);
void bindSevenZipHelper(lua_State* L);

namespace {
using Binding = void (*)(lua_State*);

// The global table first, then the binding layer's namespace table, then the nested tables. Classes
// of the other subsystems take their places here as they arrive.
constexpr Binding bindings[] = {
    &bindFileUtils,
    &bindAndroidZip,
    &bindLuaFileUtils,
    &bindSevenZipHelper,
};
}  // namespace

void registerScriptSurface(lua_State* L) {
  for (Binding bind : bindings) bind(L);
}
