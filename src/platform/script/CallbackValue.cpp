/*
 * Holds the non-template helpers of callback conversion: one raises the error for an unregistered
 * type, the other recognises a {fn, self} table and leaves the stack as it was.
 */
#include "platform/script/CallbackValue.h"

#include "platform/script/StackIndex.h"

namespace script {

void callbackNotRegistered(const char* displayName) {
  throw engine::HostError(std::string("Delegate ") + displayName + " not register");
}

bool isSelfForm(lua_State* L, int idx) {
  if (!lua_istable(L, idx)) return false;
  // Made absolute first: an index of -1 would name the value just pushed by the time slot 2 is
  // read.
  idx = absoluteIndex(L, idx);
  lua_rawgeti(L, idx, 1);
  lua_rawgeti(L, idx, 2);
  bool form = lua_isfunction(L, -2) && (lua_isnil(L, -1) || lua_istable(L, -1));
  lua_pop(L, 2);
  return form;
}

}  // namespace script
