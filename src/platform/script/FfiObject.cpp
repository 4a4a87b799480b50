#include "platform/script/FfiObject.h"

#include <string>

#include "platform/engine/HostError.h"
#include "platform/script/StackIndex.h"

namespace script {
namespace {

// What every kind shares: the finalizer that releases the owner, one object per identity while it
// lives (a finalized one, its owner gone, is replaced), and the set of live objects.
const char COMMON_SOURCE[] = R"lua(
local ffi, release, ct, mt, init = ...
local free = ffi.cast("void (*)(void*)", release)
mt.__gc = function(o)
  local owner = o.owner
  if owner ~= nil then
    o.owner = nil
    free(owner)
  end
end
ffi.metatype(ct, mt)
local objects = setmetatable({}, {__mode = "v"})
local known = setmetatable({}, {__mode = "k"})
local function wrap(identity, owner, pointer, number)
  local o = objects[identity]
  if o ~= nil and o.owner ~= nil then return o, false end
  o = ct()
  init(o, pointer, number)
  objects[identity] = o
  known[o] = true
  o.owner = owner
  return o, true
end
return wrap, known
)lua";

void load(lua_State* L, const char* name, const char* source) {
  if (luaL_loadbuffer(L, source, std::char_traits<char>::length(source), name) != 0)
    throw engine::HostError(std::string("cannot load ") + name + ": " + lua_tostring(L, -1));
}

void pushKey(lua_State* L, const char& key) {
  lua_pushlightuserdata(L, const_cast<char*>(&key));
  lua_rawget(L, LUA_REGISTRYINDEX);
}

}  // namespace

void defineFfiKind(lua_State* L, FfiKind& kind, const char* name, const char* source, void (*release)(void*),
                   std::initializer_list<void*> pointers, std::initializer_list<lua_CFunction> functions) {
  load(L, "=FfiObject", COMMON_SOURCE);
  lua_getglobal(L, "require");
  lua_pushliteral(L, "ffi");
  lua_call(L, 1, 1);
  lua_pushlightuserdata(L, reinterpret_cast<void*>(release));
  load(L, name, source);
  lua_pushvalue(L, -3);  // ffi
  for (void* p : pointers) lua_pushlightuserdata(L, p);
  for (lua_CFunction f : functions) lua_pushcfunction(L, f);
  lua_call(L, static_cast<int>(1 + pointers.size() + functions.size()), 3);
  lua_call(L, 5, 2);
  lua_pushlightuserdata(L, &kind.known);
  lua_insert(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
  lua_pushlightuserdata(L, &kind.wrap);
  lua_insert(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

bool pushFfi(lua_State* L, const FfiKind& kind, const void* identity, void* owner, void* pointer, double number) {
  pushKey(L, kind.wrap);
  lua_pushlightuserdata(L, const_cast<void*>(identity));
  lua_pushlightuserdata(L, owner);
  lua_pushlightuserdata(L, pointer);
  lua_pushnumber(L, number);
  lua_call(L, 4, 2);
  const bool taken = lua_toboolean(L, -1) != 0;
  lua_pop(L, 1);
  return taken;
}

void* ffiStruct(lua_State* L, int idx, const FfiKind& kind) {
  if (lua_type(L, idx) != CDATA_TYPE) return nullptr;
  idx = absoluteIndex(L, idx);
  pushKey(L, kind.known);
  lua_pushvalue(L, idx);
  lua_rawget(L, -2);
  const bool ours = lua_toboolean(L, -1) != 0;
  lua_pop(L, 2);
  return ours ? const_cast<void*>(lua_topointer(L, idx)) : nullptr;
}

}  // namespace script
