#include "platform/script/Binder.h"

#include <cxxabi.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <exception>
#include <new>
#include <unordered_map>

#include "platform/engine/Component.h"
#include "platform/engine/FastPathHits.h"
#include "platform/engine/HostError.h"
#include "platform/engine/SceneObject.h"
#include "platform/script/DeclaredTypes.h"
#include "platform/script/RegistryTable.h"
#include "platform/script/Value.h"
#include "platform/script/StackIndex.h"

namespace script {
namespace {

// Registry keys (their addresses).
char kState, kClassByTable, kEq, kTrampolineTag, kBoxMark, kAccessorMaker, kPendingClass, kPendingLibrary, kQuickAdders,
    kRawMetatable;

struct MemberInfo {
  std::string className;
  std::string memberName;
  lua_CFunction fn;
  bool hasSelf;
};

struct ClassEntry {
  std::string shortName;   // for "Class.member"
  std::string scriptName;  // full dotted path
  const TypeInfo* type = nullptr;
  ClassKind kind = ClassKind::Plain;
  ComponentOps ops;
  lua_CFunction construct = nullptr;
  Forms constructTypes;
  std::span<const Member> members;  // the binding's static tables
  std::span<const Member> metamethods;
  std::span<const ServedMember> served;
  const char* doc = nullptr;
  std::span<const MemberDoc> docs;
  // Registry references of the objects' metatable and of the weak cache of their userdata, for types
  // with objects: held here so that pushing an object costs no lookups by name.
  int metatableRef = LUA_NOREF;
  int cacheRef = LUA_NOREF;
  // Until the class is first used, only its class table and class functions exist (see complete()):
  // the table is held here, and the class registered before for the same type.
  bool pending = false;
  int tableRef = LUA_NOREF;
  const void* table = nullptr;
  const ClassEntry* previousOfType = nullptr;
  int methodsRef = LUA_NOREF;
  void (*completed)(lua_State*, int) = nullptr;
};

// Per-state bookkeeping, owned by a userdata in the registry (freed when the state closes).
struct BinderState {
  std::deque<MemberInfo> members;
  std::deque<ClassEntry> classes;
  std::unordered_map<const TypeInfo*, ClassEntry*> byType;
  // Speed: pushing an object and naming a component class look their class up on every call. The
  // last class table asked for (class tables are never collected: kClassByTable holds them), and the
  // classes of recent types by a few bits of the type's address.
  const void* lastTable = nullptr;
  ClassEntry* lastTableEntry = nullptr;
  struct TypeSlot {
    const TypeInfo* type = nullptr;
    ClassEntry* entry = nullptr;
  };
  std::array<TypeSlot, 64> recentTypes{};
  static size_t slotOf(const TypeInfo* type) { return (reinterpret_cast<uintptr_t>(type) >> 4) % 64; }
  int handledRef = LUA_NOREF;  // the boxes of scene objects and components by handle slot (weak)
};

// The state last asked for, so that pushing an object does not look its bookkeeping up in the
// registry every time: its main thread, and its registry table for its coroutines (shared by all of
// its threads). A coroutine's address may be taken by another state's thread once it is collected; a
// main state and its registry live as long as its bookkeeping, whose end clears this.
struct LastState {
  lua_State* L = nullptr;
  const void* registry = nullptr;
  BinderState* st = nullptr;
};
constinit thread_local LastState lastState;

int binderStateGc(lua_State* L) {
  auto* st = static_cast<BinderState*>(lua_touserdata(L, 1));
  if (lastState.st == st) lastState = {};
  st->~BinderState();
  return 0;
}

int rawMetatable(lua_State* L) {
  if (!lua_getmetatable(L, 1)) lua_pushnil(L);
  return 1;
}

// Keeps debug.getmetatable as the state has it before any script runs (the bindings are made first),
// so that a script replacing it cannot fool the quick paths; the JIT compiles it, where a C function
// of our own would end the trace. Without the debug library, rawMetatable.
void keepRawMetatableGetter(lua_State* L) {
  lua_pushlightuserdata(L, &kRawMetatable);
  lua_getglobal(L, "debug");
  if (lua_istable(L, -1)) lua_getfield(L, -1, "getmetatable");
  else lua_pushnil(L);
  lua_remove(L, -2);
  if (!lua_isfunction(L, -1)) {
    lua_pop(L, 1);
    lua_pushcfunction(L, rawMetatable);
  }
  lua_rawset(L, LUA_REGISTRYINDEX);
}

BinderState& binderState(lua_State* L) {
  if (lastState.L == L) return *lastState.st;
  const void* registry = lua_topointer(L, LUA_REGISTRYINDEX);
  if (registry == lastState.registry) return *lastState.st;
  lua_pushlightuserdata(L, &kState);
  lua_rawget(L, LUA_REGISTRYINDEX);
  auto* st = static_cast<BinderState*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  if (st) {
    lua_State* main = lua_pushthread(L) == 1 ? L : nullptr;
    lua_pop(L, 1);
    lastState = {main, registry, st};
    return *st;
  }
  keepRawMetatableGetter(L);
  lua_pushlightuserdata(L, &kState);
  st = new (lua_newuserdata(L, sizeof(BinderState))) BinderState();
  lua_newtable(L);
  lua_pushcfunction(L, binderStateGc);
  lua_setfield(L, -2, "__gc");
  lua_setmetatable(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
  return *st;
}

MemberInfo* currentInfo(lua_State* L) {
  if (lua_touserdata(L, lua_upvalueindex(2)) != &kTrampolineTag) return nullptr;
  return static_cast<MemberInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
}

// Runs a member; on an exception pushes the script error's message and returns -1. A ScriptError
// carries its whole message, any other exception is named after the member. Every C++ object of the
// call lives and dies in here.
int runMember(const MemberInfo& m, lua_State* L) {
  std::string message;
  try {
    return m.fn(L);
  } catch (const ScriptError& e) {
    message = e.what();
  } catch (const std::exception& e) {
    // Named once: a host error may already begin with the member's name.
    std::string prefix = m.className + "." + m.memberName + ": ";
    std::string_view what = e.what();
    message = what.starts_with(prefix) ? std::string(what) : prefix + std::string(what);
  }
  lua_pushlstring(L, message.data(), message.size());
  return -1;
}

// The one error boundary: an exception becomes a script error, raised once the frame that caught it
// is gone.
int trampoline(lua_State* L) {
  const int r = runMember(*static_cast<MemberInfo*>(lua_touserdata(L, lua_upvalueindex(1))), L);
  return r >= 0 ? r : lua_error(L);
}

void pushTrampoline(lua_State* L, BinderState& st, const std::string& cls, const char* name, lua_CFunction fn,
                    bool hasSelf) {
  MemberInfo& m = st.members.emplace_back(MemberInfo{cls, name, fn, hasSelf});
  lua_pushlightuserdata(L, &m);
  lua_pushlightuserdata(L, &kTrampolineTag);
  lua_pushcclosure(L, trampoline, 2);
}

// Walks (and creates) a dotted path of tables from the global table; pushes the last one.
void pushTablePath(lua_State* L, const char* path) {
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  if (!path || !*path) return;
  std::string p = path;
  size_t start = 0;
  while (start <= p.size()) {
    size_t dot = p.find('.', start);
    std::string part = p.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    lua_pushlstring(L, part.data(), part.size());
    lua_rawget(L, -2);
    if (!lua_istable(L, -1)) {
      lua_pop(L, 1);
      lua_newtable(L);
      lua_pushlstring(L, part.data(), part.size());
      lua_pushvalue(L, -2);
      lua_rawset(L, -4);
    }
    lua_remove(L, -2);
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
}

ClassEntry* entryOfTable(lua_State* L, int idx) {
  BinderState& st = binderState(L);
  const void* table = lua_topointer(L, idx);
  if (table == st.lastTable) return st.lastTableEntry;
  idx = absoluteIndex(L, idx);
  pushRegistryTable(L, &kClassByTable);
  lua_pushvalue(L, idx);
  lua_rawget(L, -2);
  auto* e = static_cast<ClassEntry*>(lua_touserdata(L, -1));
  lua_pop(L, 2);
  if (e) {
    st.lastTable = table;
    st.lastTableEntry = e;
  }
  return e;
}

ClassEntry* entryOfUpvalue(lua_State* L, int up) {
  return static_cast<ClassEntry*>(lua_touserdata(L, lua_upvalueindex(up)));
}

// Objects' __index and __newindex, written in Lua so that the JIT compiles a method's look-up and a
// field access leaves Lua only for the field's own function. Made once per state: a maker that takes
// a class's getters, methods, setters and the function refusing a write (objectNewIndex).
const char ACCESSOR_SOURCE[] = R"(
return function(getters, methods, setters, refuse)
  return function(o, k)
    local get = getters[k]
    if get ~= nil then return get(o) end
    return methods[k]
  end, function(o, k, v)
    local set = setters[k]
    if set then return set(o, v) end
    return refuse(o, k, v)
  end
end)";

void pushAccessorMaker(lua_State* L) {
  pushRegistryChunk(L, &kAccessorMaker, {ACCESSOR_SOURCE, sizeof ACCESSOR_SOURCE - 1}, "=accessors");
}

// The raw closures below run outside the boundary: their errors are built by Lua itself, with no C++
// object alive.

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
    if (lua_isboolean(L, -1)) lua_pushfstring(L, "%s.%s is read-only", e->shortName.c_str(), key);
    else lua_pushfstring(L, "%s has no field '%s'", e->shortName.c_str(), key);
    return lua_error(L);
  }
  lua_pushfstring(L, "%s: cannot assign a %s key", e->shortName.c_str(), luaL_typename(L, 2));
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
    lua_pushfstring(L, "%s.__newindex: bad self (class table expected, got %s)", e->shortName.c_str(),
                    luaL_typename(L, 1));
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
    lua_pushfstring(L, "%s.%s is read-only", e->shortName.c_str(), lua_tostring(L, 2));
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
    if (b) lua_pushstring(L, typeName(L, b->type).c_str());
    else lua_pushstring(L, luaL_typename(L, 1));
    lua_pushfstring(L, "%s.__gc: bad self (%s expected, got %s)", e->shortName.c_str(), e->scriptName.c_str(),
                    lua_tostring(L, -1));
    return lua_error(L);
  }
  if (b->finalized) return 0;
  b->finalized = true;
  b->object = nullptr;
  b->strong.reset();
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

// Members every component class has.
int l_component_get_sceneObject(lua_State* L) {
  push(L, &self<engine::Component>(L).sceneObject());
  return 1;
}
int l_component_get_enabled(lua_State* L) {
  push(L, self<engine::Component>(L).enabled());
  return 1;
}
int l_component_set_enabled(lua_State* L) {
  self<engine::Component>(L).setEnabled(check<bool>(L, 2));
  return 0;
}
const Member componentMembers[] = {
    {"sceneObject", Kind::Field, &l_component_get_sceneObject, nullptr, typed<engine::SceneObject*>},
    {"enabled", Kind::Field, &l_component_get_enabled, &l_component_set_enabled, typed<bool>},
};
const MemberDoc componentDocs[] = {
    {"sceneObject", "The scene object that carries the component."},
    {"enabled", "Whether the component is enabled; a disabled one gets no per-frame calls."},
};

void complete(lua_State* L, BinderState& st, ClassEntry& e);

// The entry of a registered type with objects, or null. A pending class is completed here.
const ClassEntry* objectEntry(lua_State* L, BinderState& st, const TypeInfo* type) {
  BinderState::TypeSlot& recent = st.recentTypes[BinderState::slotOf(type)];
  if (recent.type != type) {
    auto it = st.byType.find(type);
    if (it == st.byType.end()) return nullptr;
    recent = {type, it->second};
  }
  if (recent.entry->metatableRef == LUA_NOREF && recent.entry->pending) complete(L, st, *recent.entry);
  return recent.entry->metatableRef == LUA_NOREF ? nullptr : recent.entry;
}

// Pushes the cached userdata of address when it still stands for a live object.
bool pushCached(lua_State* L, const ClassEntry& e, const void* address) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, e.cacheRef);
  lua_pushlightuserdata(L, const_cast<void*>(address));
  lua_rawget(L, -2);
  Box* b = static_cast<Box*>(lua_touserdata(L, -1));
  if (b && b->alive() && b->object == address) {
    lua_remove(L, -2);
    return true;
  }
  lua_pop(L, 2);
  return false;
}

// Creates the userdata for a box, with the type's metatable (already at stack index meta, if given);
// pushed.
Box& newBox(lua_State* L, const ClassEntry& e, int meta = 0) {
  Box* b = new (lua_newuserdata(L, sizeof(Box))) Box();
  b->type = e.type;
  if (meta) lua_pushvalue(L, meta);
  else lua_rawgeti(L, LUA_REGISTRYINDEX, e.metatableRef);
  lua_setmetatable(L, -2);
  return *b;
}

// A plain object's box, recorded in the cache by the object's address; pushed.
Box& newOwnedBox(lua_State* L, const ClassEntry& e, const void* address) {
  Box& b = newBox(L, e);
  lua_rawgeti(L, LUA_REGISTRYINDEX, e.cacheRef);
  lua_pushlightuserdata(L, const_cast<void*>(address));
  lua_pushvalue(L, -3);
  lua_rawset(L, -3);
  lua_pop(L, 1);
  return b;
}

// The boxes of scene objects and components by handle slot (weak-valued), made on first use.
void pushHandledTable(lua_State* L, BinderState& st) {
  if (st.handledRef == LUA_NOREF) {
    pushWeakTable(L, "v");
    st.handledRef = luaL_ref(L, LUA_REGISTRYINDEX);
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, st.handledRef);
}

// Pushes the one userdata of a scene object or component, by the slot of its handle (a slot given
// back and taken again names another object, whose box is fresh). An object is nearly always pushed as
// one class: its box sits in a table that every class shares, whose slots stay dense enough for the
// table's array part; a box of a second class for the same object sits in that class's own cache. A
// destroyed object (no handle) gets a box that reads as destroyed. Returns the box when it is new, to
// be filled.
Box* pushHandled(lua_State* L, BinderState& st, const ClassEntry& e, engine::Handle h) {
  if (h.slot == 0) return &newBox(L, e);
  const int slot = static_cast<int>(h.slot);
  const int top = lua_gettop(L);
  pushHandledTable(L, st);
  lua_rawgeti(L, top + 1, slot);
  auto* first = static_cast<Box*>(lua_touserdata(L, -1));
  int cache = top + 1;
  if (first && first->handle == h) {
    if (first->type != e.type) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, e.cacheRef);
      cache = top + 3;
      lua_rawgeti(L, cache, slot);
      first = static_cast<Box*>(lua_touserdata(L, -1));
    }
    if (first && first->handle == h && first->type == e.type) {
      lua_replace(L, top + 1);
      lua_settop(L, top + 1);
      return nullptr;
    }
  }
  lua_pop(L, 1);
  Box& b = newBox(L, e);
  b.handle = h;
  lua_pushvalue(L, -1);
  lua_rawseti(L, cache, slot);
  lua_replace(L, top + 1);
  lua_settop(L, top + 1);
  return &b;
}

[[noreturn]] void unregistered(const TypeInfo* type) {
  throw engine::HostError(std::string("host type ") + type->cppName + " is not registered with the script runtime");
}

// The five tables a class's members sort into, by stack index.
struct MemberTables {
  int getters;        // object fields
  int methods;        // object methods
  int setters;        // object fields (false = read-only)
  int staticGetters;  // class-wide fields
  int staticSetters;
};

// The class table at table.name, created or completed, and recorded as e's; pushed, its index returned.
int pushClassTable(lua_State* L, ClassEntry& e, const ClassInfo& info) {
  pushTablePath(L, info.table);  // holder
  int holder = lua_gettop(L);
  // Nested types are named after their outer class.
  ClassEntry* outer = entryOfTable(L, holder);
  e.shortName = outer ? outer->shortName + "." + info.name : info.name;

  lua_pushstring(L, info.name);
  lua_rawget(L, holder);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushstring(L, info.name);
    lua_pushvalue(L, -2);
    lua_rawset(L, holder);
  }
  int cls = lua_gettop(L);
  binderState(L).lastTable = nullptr;  // the table may name a new entry now
  pushRegistryTable(L, &kClassByTable);
  lua_pushvalue(L, cls);
  lua_pushlightuserdata(L, &e);
  lua_rawset(L, -3);
  lua_pop(L, 1);
  return cls;
}

// Whether table (an absolute index) holds name, without its metatable.
bool rawHas(lua_State* L, int table, const char* name) {
  lua_pushstring(L, name);
  lua_rawget(L, table);
  const bool there = !lua_isnil(L, -1);
  lua_pop(L, 1);
  return there;
}

// Puts the class functions, then `New`, into the class table. The first member of a name wins.
void addClassFunctions(lua_State* L, BinderState& st, const ClassEntry& e, int cls) {
  for (const Member& m : e.members) {
    if (m.kind != Kind::Static) continue;
    if (rawHas(L, cls, m.name)) continue;
    lua_pushstring(L, m.name);
    pushTrampoline(L, st, e.shortName, m.name, m.fn, false);
    lua_rawset(L, cls);
  }
  if (e.construct) {
    lua_pushstring(L, "New");
    pushTrampoline(L, st, e.shortName, "New", e.construct, false);
    lua_rawset(L, cls);
  }
}

// Sorts the other members (then the component members) into five new tables, pushed. The first
// member of a name wins.
MemberTables sortMembers(lua_State* L, BinderState& st, const ClassEntry& e) {
  MemberTables t{};
  for (int* slot : {&t.getters, &t.methods, &t.setters, &t.staticGetters, &t.staticSetters}) {
    lua_newtable(L);
    *slot = lua_gettop(L);
  }
  auto add = [&](const Member& m) {
    bool hasSelf = m.kind == Kind::Method || m.kind == Kind::Field;
    int target = 0, setTarget = 0;
    switch (m.kind) {
      case Kind::Method: target = t.methods; break;
      case Kind::Static: return;  // in the class table already
      case Kind::Field: target = t.getters; setTarget = t.setters; break;
      case Kind::StaticField: target = t.staticGetters; setTarget = t.staticSetters; break;
    }
    if (rawHas(L, target, m.name)) return;
    lua_pushstring(L, m.name);
    pushTrampoline(L, st, e.shortName, m.name, m.fn, hasSelf);
    lua_rawset(L, target);
    if (setTarget) {
      lua_pushstring(L, m.name);
      if (m.setter) pushTrampoline(L, st, e.shortName, m.name, m.setter, hasSelf);
      else lua_pushboolean(L, 0);
      lua_rawset(L, setTarget);
    }
  };
  for (const Member& m : e.members) add(m);
  if (e.kind == ClassKind::Component)
    for (const Member& m : componentMembers) add(m);
  return t;
}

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

// Whether the table at idx still has a pending class's metatable.
bool hasPendingMetatable(lua_State* L, int idx) {
  if (!lua_getmetatable(L, idx)) return false;
  pushRegistryTable(L, &kPendingClass);
  pushRegistryTable(L, &kPendingLibrary);
  const bool pending = lua_rawequal(L, -1, -3) || lua_rawequal(L, -2, -3);
  lua_pop(L, 3);
  return pending;
}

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

// Pushes the shared metatable of pending class tables (static libraries have no __tostring).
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

}  // namespace

// The class table and its class functions are made at once; the rest waits for the class's first
// use (see complete()), which most classes of a game never see.
void registerClass(lua_State* L, const ClassInfo& info) {
  int top = lua_gettop(L);
  BinderState& st = binderState(L);
  ClassEntry& e = st.classes.emplace_back();
  e.type = info.type;
  e.kind = info.kind;
  e.ops = info.component;
  e.scriptName = info.table && *info.table ? std::string(info.table) + "." + info.name : info.name;
  e.construct = info.kind == ClassKind::Plain ? info.construct : nullptr;
  e.constructTypes = info.constructTypes;
  e.members = info.members;
  e.metamethods = info.metamethods;
  e.served = info.served;
  e.doc = info.doc;
  e.docs = info.docs;
  e.completed = info.completed;
  int cls = pushClassTable(L, e, info);
  addClassFunctions(L, st, e, cls);
  e.table = lua_topointer(L, cls);
  if (info.type) {
    auto old = st.byType.find(info.type);
    if (old != st.byType.end()) e.previousOfType = old->second;
    st.byType[info.type] = &e;
    st.recentTypes[BinderState::slotOf(info.type)] = {};
  }
  lua_pushvalue(L, cls);
  e.tableRef = luaL_ref(L, LUA_REGISTRYINDEX);
  e.pending = true;
  // A class completed again (its table complete already) completes at once.
  const bool hasMetatable = lua_getmetatable(L, cls) != 0;
  if (hasMetatable) lua_pop(L, 1);
  if (hasMetatable && !hasPendingMetatable(L, cls)) {
    complete(L, st, e);
  } else {
    pushPendingMetatable(L, info.kind);
    lua_setmetatable(L, cls);
  }
  if (info.kind == ClassKind::Component && info.component.quickAdd) {
    pushRegistryTable(L, &kQuickAdders);
    lua_pushvalue(L, cls);
    lua_createtable(L, 0, 3);
    lua_pushlightuserdata(L, reinterpret_cast<void*>(info.component.quickAdd));
    lua_setfield(L, -2, "add");
    lua_pushlightuserdata(L, const_cast<TypeInfo*>(info.type));
    lua_setfield(L, -2, "type");
    if (info.component.quickUnlessGlobal) {
      lua_pushstring(L, info.component.quickUnlessGlobal);
      lua_setfield(L, -2, "unless");
    }
    lua_rawset(L, -3);
  }
  lua_settop(L, top);
}

void fillBox(Box& box, engine::SceneObject& object) {
  ++engine::fastPathHits.boxesMadeAhead;
  box.object = &object;
  box.identity = &object;
  box.sceneObject = &object;
  box.handle = object.handle();
}

void fillBox(Box& box, engine::Component& component, void* typed) {
  ++engine::fastPathHits.boxesMadeAhead;
  box.object = typed;
  box.identity = &component;
  box.component = &component;
  box.handle = component.handle();
}

namespace {
// Each batch is a call out of compiled code, so batches are large; unfilled boxes are small.
constexpr int BOXES_AHEAD = 256;

// makeBoxes(pool, type): raw (no C++ object lives here); 0 for a type without a class. The class's
// metatable is looked up once a batch.
int l_makeBoxes(lua_State* L) {
  const ClassEntry* e = objectEntry(L, binderState(L), static_cast<const TypeInfo*>(lua_touserdata(L, 2)));
  if (!e || !lua_istable(L, 1)) return 0;
  lua_rawgeti(L, LUA_REGISTRYINDEX, e->metatableRef);
  const int meta = lua_gettop(L);
  for (int i = 1; i <= BOXES_AHEAD; ++i) {
    newBox(L, *e, meta);
    lua_rawseti(L, 1, i);
  }
  lua_pop(L, 1);
  lua_pushinteger(L, BOXES_AHEAD);
  lua_pushvalue(L, -1);
  lua_setfield(L, 1, "n");
  return 1;
}

}  // namespace

void pushQuickPathTools(lua_State* L) {
  BinderState& st = binderState(L);
  pushHandledTable(L, st);
  pushRegistryTable(L, &kQuickAdders);
  lua_pushcfunction(L, l_makeBoxes);
  const ClassEntry* objects = objectEntry(L, st, typeOf<engine::SceneObject>());
  if (objects) lua_rawgeti(L, LUA_REGISTRYINDEX, objects->metatableRef);
  else lua_pushnil(L);
  lua_pushlightuserdata(L, &kRawMetatable);
  lua_rawget(L, LUA_REGISTRYINDEX);
}

void pushMethods(lua_State* L, const TypeInfo* type) {
  const ClassEntry* e = objectEntry(L, binderState(L), type);
  if (!e) unregistered(type);
  lua_rawgeti(L, LUA_REGISTRYINDEX, e->methodsRef);
}

std::vector<RegisteredClass> registeredClasses(lua_State* L) {
  std::vector<RegisteredClass> out;
  for (const ClassEntry& e : binderState(L).classes)
    out.push_back({e.scriptName, e.kind, e.construct, e.constructTypes, e.members,
                   e.kind == ClassKind::Component ? std::span<const Member>(componentMembers) : std::span<const Member>{},
                   e.served, e.doc, e.docs,
                   e.kind == ClassKind::Component ? std::span<const MemberDoc>(componentDocs) : std::span<const MemberDoc>{}});
  return out;
}

std::string typeName(lua_State* L, const TypeInfo* type) {
  BinderState& st = binderState(L);
  auto it = st.byType.find(type);
  if (it != st.byType.end()) return it->second->scriptName;
  // Unregistered: its C++ name, readable ("engine::Font", not "N6engine4FontE").
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> readable(abi::__cxa_demangle(type->cppName, nullptr, nullptr, &status),
                                                       &std::free);
  return status == 0 && readable ? std::string(readable.get()) : std::string(type->cppName);
}

const ComponentOps* componentOpsOf(lua_State* L, int idx) {
  if (!lua_istable(L, idx)) return nullptr;
  ClassEntry* e = entryOfTable(L, idx);
  if (!e || e->kind != ClassKind::Component) return nullptr;
  return &e->ops;
}

void pushOwned(lua_State* L, const TypeInfo* type, std::shared_ptr<void> object, void* typed) {
  if (!object) {
    lua_pushnil(L);
    return;
  }
  const ClassEntry* e = objectEntry(L, binderState(L), type);
  if (!e) unregistered(type);
  if (pushCached(L, *e, typed)) return;
  Box& b = newOwnedBox(L, *e, typed);
  b.object = typed;
  b.identity = typed;
  b.strong = std::move(object);
}

void pushComponent(lua_State* L, const TypeInfo* type, engine::Component* component, void* typed) {
  if (!component) {
    lua_pushnil(L);
    return;
  }
  BinderState& st = binderState(L);
  const ClassEntry* e = objectEntry(L, st, type);
  if (!e) {
    // Shown through the generic component class when its own type is not exposed.
    type = typeOf<engine::Component>();
    typed = component;
    e = objectEntry(L, st, type);
    if (!e) unregistered(type);
  }
  if (Box* b = pushHandled(L, st, *e, component->handle())) {
    b->object = typed;
    b->identity = component;
    b->component = component;
  }
}

void pushSceneObject(lua_State* L, engine::SceneObject* object) {
  if (!object) {
    lua_pushnil(L);
    return;
  }
  const TypeInfo* type = typeOf<engine::SceneObject>();
  BinderState& st = binderState(L);
  const ClassEntry* e = objectEntry(L, st, type);
  if (!e) unregistered(type);
  if (Box* b = pushHandled(L, st, *e, object->handle())) {
    b->object = object;
    b->identity = object;
    b->sceneObject = object;
  }
}

Box* toBox(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TUSERDATA || !lua_getmetatable(L, idx)) return nullptr;
  // Ours when the metatable carries our mark (a raw look-up by a light userdata: no string to intern).
  lua_pushlightuserdata(L, &kBoxMark);
  lua_rawget(L, -2);
  bool ours = lua_toboolean(L, -1) != 0;
  lua_pop(L, 2);
  return ours ? static_cast<Box*>(lua_touserdata(L, idx)) : nullptr;
}

std::string currentMember(lua_State* L) {
  MemberInfo* m = currentInfo(L);
  return m ? m->className + "." + m->memberName : "?";
}

int firstArg(lua_State* L) {
  MemberInfo* m = currentInfo(L);
  return m && m->hasSelf ? 2 : 1;
}

int argCount(lua_State* L) {
  int n = lua_gettop(L) - firstArg(L) + 1;
  return n < 0 ? 0 : n;
}

void raise(lua_State* L, const std::string& message) { throw ScriptError(currentMember(L) + ": " + message); }

void argError(lua_State* L, int idx, const std::string& expected) {
  int n = idx - firstArg(L) + 1;
  std::string got = lua_isnone(L, idx) ? "no value" : luaL_typename(L, idx);
  if (Box* b = toBox(L, idx)) got = typeName(L, b->type);
  if (n < 1) raise(L, "bad self (" + expected + " expected, got " + got + ")");
  raise(L, "bad argument #" + std::to_string(n) + " (" + expected + " expected, got " + got + ")");
}

void rangeError(lua_State* L, int idx, int64_t value, int64_t min, int64_t max) {
  const int n = idx - firstArg(L) + 1;
  const std::string what = "number from " + std::to_string(min) + " to " + std::to_string(max) + " expected, got " +
                           std::to_string(value);
  if (n < 1) raise(L, "bad self (" + what + ")");
  raise(L, "bad argument #" + std::to_string(n) + " (" + what + ")");
}

void noOverload(lua_State* L) {
  std::string kinds;
  for (int i = firstArg(L); i <= lua_gettop(L); ++i) {
    if (!kinds.empty()) kinds += ", ";
    Box* b = toBox(L, i);
    kinds += b ? typeName(L, b->type) : luaL_typename(L, i);
  }
  raise(L, "no overload takes (" + kinds + ")");
}

}  // namespace script
