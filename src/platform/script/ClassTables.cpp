// The metatables of class tables and of their objects. Their closures run outside the error boundary:
// their errors are built by Lua itself, with no C++ object alive.
#include "platform/engine/SceneObject.h"
#include "platform/script/ErrorTexts.h"
#include "platform/script/BinderState.h"
#include "platform/script/RegistryTable.h"
#include "platform/script/TypeInfo.h"
#include "platform/script/Value.h"
#include "platform/script/ObjectAccessors.lua.h"

namespace script::binder {
namespace {

char kEq, kAccessorMaker;

// Pushes an error text made in C++; called as a statement of its own, so that the strings are gone
// before lua_error unwinds.
void pushText(lua_State* L, const std::string& text) { lua_pushlstring(L, text.data(), text.size()); }

ClassEntry* entryOfUpvalue(lua_State* L, int up) {
  return static_cast<ClassEntry*>(lua_touserdata(L, lua_upvalueindex(up)));
}

// Objects' __index and __newindex, written in Lua so that the JIT compiles a method's look-up and a
// field access leaves Lua only for the field's own function. Made once per state: a maker that takes
// a class's getters, methods, setters and the function refusing a write (objectNewIndex).
// The Lua side: ObjectAccessors.lua.

void pushAccessorMaker(lua_State* L) {
  pushRegistryChunk(L, &kAccessorMaker, luasource::ObjectAccessors, "=accessors");
}

// Objects' refused writes: upvalues (setters, entry). A setter of false marks a read-only field.
int objectNewIndex(lua_State* L) {
  ClassEntry* e = entryOfUpvalue(L, 2);
  if (lua_type(L, 2) == LUA_TSTRING) {
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(1));
    if (lua_isfunction(L, -1)) {
      lua_pushvalue(L, 1);
      lua_pushvalue(L, 3);
      lua_call(L, 2, 0);
      return 0;
    }
    const char* key = lua_tostring(L, 2);
    pushText(L, lua_isboolean(L, -1) ? texts::readOnly(e->shortName, key) : texts::noField(e->shortName, key));
    return lua_error(L);
  }
  pushText(L, texts::badKey(e->shortName, luaL_typename(L, 2)));
  return lua_error(L);
}

// Class tables: upvalues (static getters, static setters, entry). Values not among the fields are
// stored in the table itself.
int classIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  lua_rawget(L, lua_upvalueindex(1));
  if (lua_isnil(L, -1)) return 1;
  lua_call(L, 0, 1);
  return 1;
}

int classNewIndex(lua_State* L) {
  ClassEntry* e = entryOfUpvalue(L, 3);
  if (!lua_istable(L, 1)) {  // called by hand, through the class table's metatable
    pushText(L, texts::member(e->shortName, "__newindex", texts::badArgument(0, "class table", luaL_typename(L, 1))));
    return lua_error(L);
  }
  lua_pushvalue(L, 2);
  lua_rawget(L, lua_upvalueindex(2));
  if (lua_isfunction(L, -1)) {
    lua_pushvalue(L, 3);
    lua_call(L, 1, 0);
    return 0;
  }
  if (lua_isboolean(L, -1)) {
    pushText(L, texts::readOnly(e->shortName, lua_tostring(L, 2)));
    return lua_error(L);
  }
  lua_pop(L, 1);
  lua_rawset(L, 1);
  return 0;
}

int classToString(lua_State* L) {
  lua_pushstring(L, entryOfUpvalue(L, 1)->scriptName.c_str());
  return 1;
}

int objectToString(lua_State* L) {
  ClassEntry* e = entryOfUpvalue(L, 1);
  Box* b = toBox(L, 1);
  if (b && b->alive()) lua_pushfstring(L, "%s: %p", e->scriptName.c_str(), b->identity);
  else lua_pushfstring(L, "%s: %s", e->scriptName.c_str(), b && b->finalized ? "finalized" : "destroyed");
  return 1;
}

// Plain objects' finalizer: upvalue (entry). The collector calls it once a box; a script can reach it
// too (debug.getmetatable), so it takes nothing but a box of its own class, and releases the object
// while the box stays valid memory: a box saved by another finalizer reads as finalized, and a second
// call does nothing.
int objectGc(lua_State* L) {
  ClassEntry* e = entryOfUpvalue(L, 1);
  Box* b = toBox(L, 1);
  if (!b || b->type != e->type) {
    pushText(L, texts::member(e->shortName, "__gc",
                              texts::badArgument(0, e->scriptName, b ? typeName(L, b->type) : luaL_typename(L, 1))));
    return lua_error(L);
  }
  if (!b->finalized) b->finalize();
  return 0;
}

// Engine objects compare by the object behind them; by its handle too, as a freed object's address
// may be taken by the next one.
int objectEq(lua_State* L) {
  Box* a = toBox(L, 1);
  Box* b = toBox(L, 2);
  lua_pushboolean(L, a && b && a->identity == b->identity && a->handle == b->handle);
  return 1;
}

void pushSharedEq(lua_State* L) {
  lua_pushlightuserdata(L, &kEq);
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_isfunction(L, -1)) return;
  lua_pop(L, 1);
  lua_pushcfunction(L, objectEq);
  lua_pushlightuserdata(L, &kEq);
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

}  // namespace

// The class table's metatable: live class-wide fields and its name.
void setClassMetatable(lua_State* L, ClassEntry& e, int cls, const MemberTables& t) {
  lua_newtable(L);
  lua_pushvalue(L, t.staticGetters);
  lua_pushlightuserdata(L, &e);
  lua_pushcclosure(L, classIndex, 2);
  lua_setfield(L, -2, "__index");
  lua_pushvalue(L, t.staticGetters);
  lua_pushvalue(L, t.staticSetters);
  lua_pushlightuserdata(L, &e);
  lua_pushcclosure(L, classNewIndex, 3);
  lua_setfield(L, -2, "__newindex");
  if (e.kind != ClassKind::Static) {
    lua_pushlightuserdata(L, &e);
    lua_pushcclosure(L, classToString, 1);
    lua_setfield(L, -2, "__tostring");
  }
  lua_setmetatable(L, cls);
}

// The metatable of the class's objects, recorded for its type; the stack is left as it was.
void setObjectMetatable(lua_State* L, BinderState& st, ClassEntry& e, int cls, const MemberTables& t) {
  lua_newtable(L);
  int mt = lua_gettop(L);
  pushAccessorMaker(L);
  lua_pushvalue(L, t.getters);
  lua_pushvalue(L, t.methods);
  lua_pushvalue(L, t.setters);
  lua_pushvalue(L, t.setters);
  lua_pushlightuserdata(L, &e);
  lua_pushcclosure(L, objectNewIndex, 2);
  lua_call(L, 4, 2);
  lua_setfield(L, mt, "__newindex");
  lua_setfield(L, mt, "__index");
  lua_pushlightuserdata(L, &e);
  lua_pushcclosure(L, objectToString, 1);
  lua_setfield(L, mt, "__tostring");
  const bool handled = e.kind == ClassKind::Component || e.type == typeOf<engine::SceneObject>();
  if (!handled) {
    lua_pushlightuserdata(L, &e);
    lua_pushcclosure(L, objectGc, 1);
    lua_setfield(L, mt, "__gc");
  }
  // Scripts' getmetatable answers the class table: the metatable itself stays out of their reach, so
  // that no script calls the finalizer, takes the box mark or changes how every object of the class
  // behaves. The host's own code reads the real one (lua_getmetatable, the quick paths' getter).
  lua_pushvalue(L, cls);
  lua_setfield(L, mt, "__metatable");
  lua_pushlightuserdata(L, &kBoxMark);
  lua_pushboolean(L, 1);
  lua_rawset(L, mt);
  for (const Member& m : e.metamethods) {
    pushTrampoline(L, st, e.shortName, m.name, m.fn, false);
    lua_setfield(L, mt, m.name);
  }
  if (handled) {
    pushSharedEq(L);
    lua_setfield(L, mt, "__eq");
  }
  lua_pushvalue(L, mt);
  e.metatableRef = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_pushvalue(L, t.methods);
  e.methodsRef = luaL_ref(L, LUA_REGISTRYINDEX);
  // A type registered again keeps its userdata cache, so that its live objects stay one userdata each.
  if (e.previousOfType && e.previousOfType->cacheRef != LUA_NOREF) {
    e.cacheRef = e.previousOfType->cacheRef;
  } else {
    pushWeakTable(L, "v");
    e.cacheRef = luaL_ref(L, LUA_REGISTRYINDEX);
  }
  lua_settop(L, mt - 1);
}

}  // namespace script::binder
