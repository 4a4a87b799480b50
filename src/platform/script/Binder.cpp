// The error boundary and the members: every member runs behind the trampoline, which names it in
// errors; registering a class sorts its members and makes its class table.
#include "platform/script/Binder.h"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <new>

#include "platform/engine/Component.h"
#include "platform/engine/HostError.h"
#include "platform/engine/SceneObject.h"
#include "platform/script/BinderState.h"
#include "platform/script/DeclaredTypes.h"
#include "platform/script/ErrorTexts.h"
#include "platform/script/RegistryTable.h"
#include "platform/script/StackIndex.h"
#include "platform/script/Value.h"

namespace script {
namespace binder {

char kState, kClassByTable, kTrampolineTag, kBoxMark, kPendingClass, kPendingLibrary, kQuickAdders, kRawMetatable;

namespace {

int binderStateGc(lua_State* L) {
  static_cast<BinderState*>(lua_touserdata(L, 1))->~BinderState();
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

// debug.setmetatable as the state has it, refusing the metatables of host objects: members and quick
// paths read any userdata that carries one as a box, and a script's own userdata is no box.
int guardedSetMetatable(lua_State* L) {
  if (lua_istable(L, 2)) {
    lua_pushlightuserdata(L, &kBoxMark);
    lua_rawget(L, 2);
    const bool boxes = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    if (boxes) return luaL_error(L, "debug.setmetatable: a host object's metatable is for host objects only");
  }
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

void guardMetatableSetter(lua_State* L) {
  lua_getglobal(L, "debug");
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, "setmetatable");
    if (lua_isfunction(L, -1)) {
      lua_pushcclosure(L, guardedSetMetatable, 1);
      lua_setfield(L, -2, "setmetatable");
    } else {
      lua_pop(L, 1);
    }
  }
  lua_pop(L, 1);
}

BinderState& stateFromRegistry(lua_State* L) {
  lua_pushlightuserdata(L, &kState);
  lua_rawget(L, LUA_REGISTRYINDEX);
  auto* st = static_cast<BinderState*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  if (st) return *st;
  keepRawMetatableGetter(L);
  guardMetatableSetter(L);
  lua_pushlightuserdata(L, &kState);
  st = new (lua_newuserdata(L, sizeof(BinderState))) BinderState();
  lua_newtable(L);
  lua_pushcfunction(L, binderStateGc);
  lua_setfield(L, -2, "__gc");
  lua_setmetatable(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
  return *st;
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
    std::string prefix = texts::member(m.className, m.memberName, "");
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
const Member componentMemberTable[] = {
    {"sceneObject", Kind::Field, &l_component_get_sceneObject, nullptr, typed<engine::SceneObject*>},
    {"enabled", Kind::Field, &l_component_get_enabled, &l_component_set_enabled, typed<bool>},
};
const MemberDoc componentDocs[] = {
    {"sceneObject", "The scene object that carries the component."},
    {"enabled", "Whether the component is enabled; a disabled one gets no per-frame calls."},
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

}  // namespace

const std::span<const Member> componentMembers = componentMemberTable;

MemberInfo* currentInfo(lua_State* L) {
  if (lua_touserdata(L, lua_upvalueindex(2)) != &kTrampolineTag) return nullptr;
  return static_cast<MemberInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
}

BinderState& binderState(lua_State* L) {
  if (MemberInfo* m = currentInfo(L)) return *m->state;
  return stateFromRegistry(L);
}

void pushTrampoline(lua_State* L, BinderState& st, const std::string& cls, const char* name, lua_CFunction fn,
                    bool hasSelf) {
  MemberInfo& m = st.members.emplace_back(MemberInfo{cls, name, fn, hasSelf, &st});
  lua_pushlightuserdata(L, &m);
  lua_pushlightuserdata(L, &kTrampolineTag);
  lua_pushcclosure(L, trampoline, 2);
}

ClassEntry* entryOfTable(lua_State* L, int idx) {
  idx = absoluteIndex(L, idx);
  pushRegistryTable(L, &kClassByTable);
  lua_pushvalue(L, idx);
  lua_rawget(L, -2);
  auto* e = static_cast<ClassEntry*>(lua_touserdata(L, -1));
  lua_pop(L, 2);
  return e;
}

const ClassEntry* objectEntry(lua_State* L, BinderState& st, const TypeInfo* type) {
  auto it = st.byType.find(type);
  if (it == st.byType.end()) return nullptr;
  ClassEntry& e = *it->second;
  if (e.metatableRef == LUA_NOREF && e.pending) complete(L, st, e);
  return e.metatableRef == LUA_NOREF ? nullptr : &e;
}

[[noreturn]] void unregistered(const TypeInfo* type) {
  throw engine::HostError(std::string("host type ") + type->cppName + " is not registered with the script runtime");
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

}  // namespace binder

using namespace binder;

// The class table and its class functions are made at once; the rest waits for the class's first
// use (LazyClass.cpp), which most classes of a game never see.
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
  if (info.kind == ClassKind::Component && info.component.quickAdd) addQuickAdder(L, cls, info);
  lua_settop(L, top);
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

void raise(lua_State* L, const std::string& message) {
  MemberInfo* m = currentInfo(L);
  throw ScriptError(m ? texts::member(m->className, m->memberName, message) : "?: " + message);
}

void argError(lua_State* L, int idx, const std::string& expected) {
  int n = idx - firstArg(L) + 1;
  std::string got = lua_isnone(L, idx) ? "no value" : luaL_typename(L, idx);
  if (Box* b = toBox(L, idx)) got = typeName(L, b->type);
  raise(L, texts::badArgument(n, expected, got));
}

void rangeError(lua_State* L, int idx, int64_t value, int64_t min, int64_t max) {
  const int n = idx - firstArg(L) + 1;
  const std::string range = "number from " + std::to_string(min) + " to " + std::to_string(max);
  raise(L, texts::badArgument(n, range, std::to_string(value)));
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
