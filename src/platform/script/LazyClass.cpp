// Lazy classes: registering a class makes its class table and class functions; the rest (member
// tables, metatables) waits for its first use, which most classes of a game never see.
#include <exception>
#include <string>

#include "platform/engine/HostError.h"
#include "platform/script/BinderState.h"
#include "platform/script/RegistryTable.h"

namespace script::binder {
namespace {

// Completes the pending class whose table is at idx; false with the message pushed when it cannot.
bool completeTable(lua_State* L, int idx) {
  std::string message;
  try {
    ClassEntry* e = entryOfTable(L, idx);
    if (!e) throw engine::HostError("a class table of no registered class");
    complete(L, binderState(L), *e);
    if (!hasPendingMetatable(L, idx)) return true;
    message = e->scriptName + ": the class did not complete";
  } catch (const std::exception& ex) {
    message = ex.what();
  }
  lua_pushlstring(L, message.data(), message.size());
  return false;
}

// The metatable of pending class tables: the first look-up that the table itself does not answer,
// the first write of a key it does not hold, or tostring completes the class and is then done again.
int pendingIndex(lua_State* L) {
  if (!completeTable(L, 1)) return lua_error(L);
  lua_settop(L, 2);
  lua_gettable(L, 1);
  return 1;
}

int pendingNewIndex(lua_State* L) {
  if (!completeTable(L, 1)) return lua_error(L);
  lua_settop(L, 3);
  lua_settable(L, 1);
  return 0;
}

int pendingToString(lua_State* L) {
  if (!completeTable(L, 1)) return lua_error(L);
  if (!luaL_callmeta(L, 1, "__tostring")) lua_pushfstring(L, "table: %p", lua_topointer(L, 1));
  return 1;
}

}  // namespace

// Builds the rest of a pending class: its member tables, the class table's metatable and its objects'
// metatable. The classes registered before it for the same table or type are completed first, so
// that the result is what registering them all at once gives.
void complete(lua_State* L, BinderState& st, ClassEntry& e) {
  if (!e.pending) return;
  e.pending = false;
  for (ClassEntry& earlier : st.classes) {
    if (&earlier == &e) break;
    if (earlier.pending && (earlier.table == e.table || (e.type && earlier.type == e.type))) complete(L, st, earlier);
  }
  const int top = lua_gettop(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, e.tableRef);
  const int cls = lua_gettop(L);
  luaL_unref(L, LUA_REGISTRYINDEX, e.tableRef);
  e.tableRef = LUA_NOREF;
  MemberTables tables = sortMembers(L, st, e);
  setClassMetatable(L, e, cls, tables);
  if (e.type) setObjectMetatable(L, st, e, cls, tables);
  if (e.completed) e.completed(L, cls);
  lua_settop(L, top);
}

bool hasPendingMetatable(lua_State* L, int idx) {
  if (!lua_getmetatable(L, idx)) return false;
  pushRegistryTable(L, &kPendingClass);
  pushRegistryTable(L, &kPendingLibrary);
  const bool pending = lua_rawequal(L, -1, -3) || lua_rawequal(L, -2, -3);
  lua_pop(L, 3);
  return pending;
}

void pushPendingMetatable(lua_State* L, ClassKind kind) {
  const char* key = kind == ClassKind::Static ? &kPendingLibrary : &kPendingClass;
  pushRegistryTable(L, key);
  lua_getfield(L, -1, "__index");
  const bool made = !lua_isnil(L, -1);
  lua_pop(L, 1);
  if (made) return;
  lua_pushcfunction(L, pendingIndex);
  lua_setfield(L, -2, "__index");
  lua_pushcfunction(L, pendingNewIndex);
  lua_setfield(L, -2, "__newindex");
  if (kind != ClassKind::Static) {
    lua_pushcfunction(L, pendingToString);
    lua_setfield(L, -2, "__tostring");
  }
}

}  // namespace script::binder
