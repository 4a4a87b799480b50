#include "platform/script/FfiObject.h"

#include <string>

#include "platform/engine/HostError.h"
#include "platform/script/ErrorTexts.h"
#include "platform/script/FfiCall.h"
#include "platform/script/StackIndex.h"
#include "platform/script/FfiCommon.lua.h"
#include "platform/script/FfiSealed.lua.h"

namespace script {
namespace {

// What every kind shares: the finalizer that releases the owner, one object per identity while it
// lives (a finalized one, its owner gone, is replaced), and the kind's type test. A fresh object, one
// whose owner nobody else holds, cannot have been pushed before and cannot be pushed again until
// native code takes it (shareFfi), so it skips the identity table: that table, weak and as large as
// the garbage between two collections, is most of what a new object costs.
// The Lua side: FfiCommon.lua.

// The struct scripts hold has no named fields, only padding of the fields' size: every key a script
// indexes with reaches the metatable, so no raw field (a pointer, a length, an owner) can be read or
// written from a script. The kind's own functions see the same bytes through `fields`, a pointer
// type no script can reach. sealed(name, declarations) -> sealed struct type, fields pointer type.
// The Lua side: FfiSealed.lua.

void load(lua_State* L, const char* name, std::string_view source) {
  if (luaL_loadbuffer(L, source.data(), source.size(), name) != 0)
    throw engine::HostError(std::string("cannot load ") + name + ": " + lua_tostring(L, -1));
}

void pushKey(lua_State* L, const char& key) {
  lua_pushlightuserdata(L, const_cast<char*>(&key));
  lua_rawget(L, LUA_REGISTRYINDEX);
}

bool defined(lua_State* L, const FfiKind& kind) {
  pushKey(L, kind.wrap);
  const bool there = !lua_isnil(L, -1);
  lua_pop(L, 1);
  return there;
}

// Addresses travel to the Lua side as numbers: the JIT compiles a number cast to a pointer, but not a
// light userdata stored into a pointer field. User-space addresses fit a double exactly.
void pushAddress(lua_State* L, const void* address) {
  lua_pushnumber(L, static_cast<lua_Number>(reinterpret_cast<uintptr_t>(address)));
}

}  // namespace

void defineFfiKind(lua_State* L, FfiKind& kind, const char* name, std::string_view source, void (*release)(void*),
                   std::initializer_list<void*> pointers, std::initializer_list<lua_CFunction> functions) {
  load(L, "=FfiObject", luasource::FfiCommon);
  lua_getglobal(L, "require");
  lua_pushliteral(L, "ffi");
  lua_call(L, 1, 1);
  lua_pushlightuserdata(L, reinterpret_cast<void*>(release));
  load(L, name, source);
  lua_pushvalue(L, -3);  // ffi
  load(L, "=FfiSealed", luasource::FfiSealed);
  lua_pushvalue(L, -2);
  lua_call(L, 1, 1);
  texts::pushErrorTexts(L);
  for (void* p : pointers) lua_pushlightuserdata(L, p);
  for (lua_CFunction f : functions) lua_pushcfunction(L, f);
  lua_call(L, static_cast<int>(3 + pointers.size() + functions.size()), 4);
  lua_call(L, 6, 3);
  for (char* key : {&kind.objects, &kind.ours, &kind.wrap}) {
    lua_pushlightuserdata(L, key);
    lua_insert(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
  }
}

void requireFfiKind(lua_State* L, const FfiKind& kind) {
  if (!defined(L, kind)) kind.define(L);
}

bool pushFfi(lua_State* L, const FfiKind& kind, const void* identity, void* owner, void* pointer, double number,
             bool fresh) {
  checkOutsideFfiCall();
  pushKey(L, kind.wrap);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    kind.define(L);
    pushKey(L, kind.wrap);
  }
  pushAddress(L, identity);
  pushAddress(L, owner);
  pushAddress(L, pointer);
  lua_pushnumber(L, number);
  lua_pushboolean(L, fresh);
  lua_call(L, 5, 2);
  const bool taken = lua_toboolean(L, -1) != 0;
  lua_pop(L, 1);
  return taken;
}

void* ffiStruct(lua_State* L, int idx, const FfiKind& kind) {
  if (lua_type(L, idx) != CDATA_TYPE) return nullptr;
  idx = absoluteIndex(L, idx);
  pushKey(L, kind.ours);
  if (lua_isnil(L, -1)) {  // not made in this state yet: no object of the kind exists
    lua_pop(L, 1);
    return nullptr;
  }
  lua_pushvalue(L, idx);
  lua_call(L, 1, 1);
  const bool ours = lua_toboolean(L, -1) != 0;
  lua_pop(L, 1);
  return ours ? const_cast<void*>(lua_topointer(L, idx)) : nullptr;
}

void shareFfi(lua_State* L, int idx, const FfiKind& kind, const void* identity) {
  idx = absoluteIndex(L, idx);
  pushKey(L, kind.objects);
  pushAddress(L, identity);
  lua_pushvalue(L, idx);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

}  // namespace script
