/*
 * Fills one Lua state with the standard classes by running a fixed list of bind functions in
 * order.
 */
#include "platform/script/StandardTables.h"

namespace script {

void bindStandardTables(lua_State* L) {
  static void (*const binders[])(lua_State*) = {
      bindByteArray, bindMemoryStream, bindVector, bindSceneObject, bindTime, bindApplication, bindLog,
      bindColorRect, bindScreenInput, bindTexture, bindWidgets, bindCamera,
  };
  for (auto bind : binders) bind(L);
}

}  // namespace script
