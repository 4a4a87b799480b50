// The binder's own bookkeeping, shared by its files (Binder.cpp: the error boundary and the members;
// ClassTables.cpp: the metatables; LazyClass.cpp: completing a class on first use; Boxes.cpp: host
// objects' userdata and the quick paths' tools). Not for bindings: they see Binder.h.
#pragma once
#include <lua.hpp>

#include <deque>
#include <span>
#include <string>
#include <unordered_map>

#include "platform/script/Binder.h"

namespace script::binder {

// Registry keys (their addresses).
extern char kState, kClassByTable, kTrampolineTag, kBoxMark, kPendingClass, kPendingLibrary, kQuickAdders,
    kRawMetatable;

struct BinderState;

// What a member's trampoline carries as its upvalue: enough to name the member in an error, and the
// state's bookkeeping, so that code running inside a member finds it without a look-up.
struct MemberInfo {
  std::string className;
  std::string memberName;
  lua_CFunction fn;
  bool hasSelf;
  BinderState* state;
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
  const char* doc = nullptr;  // what `luahost api` says of the class and its members
  std::span<const MemberDoc> docs;
  // Registry references of the objects' metatable and of the weak cache of their userdata, for types
  // with objects: held here so that pushing an object costs no lookups by name.
  int metatableRef = LUA_NOREF;
  int cacheRef = LUA_NOREF;
  // Until the class is first used, only its class table and class functions exist (LazyClass.cpp):
  // the table is held here, and the class registered before for the same type.
  bool pending = false;
  int tableRef = LUA_NOREF;
  const void* table = nullptr;
  const ClassEntry* previousOfType = nullptr;
  int methodsRef = LUA_NOREF;
  void (*completed)(lua_State*, int) = nullptr;
};

// Per-state bookkeeping, owned by a userdata in the registry (freed when the state closes). Entries
// live in deques: their addresses are upvalues of the closures made for them.
struct BinderState {
  std::deque<MemberInfo> members;
  std::deque<ClassEntry> classes;
  std::unordered_map<const TypeInfo*, ClassEntry*> byType;
  int handledRef = LUA_NOREF;  // the boxes of scene objects and components by handle slot (weak)
};

// The state's bookkeeping: from the running member's upvalue inside a member, else from the registry
// (made on first use).
BinderState& binderState(lua_State* L);
// The running member, or null outside one.
MemberInfo* currentInfo(lua_State* L);
// The entry of the class table at idx, or null.
ClassEntry* entryOfTable(lua_State* L, int idx);
// The entry of a registered type with objects, or null. A pending class is completed here.
const ClassEntry* objectEntry(lua_State* L, BinderState& st, const TypeInfo* type);
[[noreturn]] void unregistered(const TypeInfo* type);

// Pushes a member's function behind the error boundary.
void pushTrampoline(lua_State* L, BinderState& st, const std::string& cls, const char* name, lua_CFunction fn,
                    bool hasSelf);

// The five tables a class's members sort into, by stack index.
struct MemberTables {
  int getters;        // object fields
  int methods;        // object methods
  int setters;        // object fields (false = read-only)
  int staticGetters;  // class-wide fields
  int staticSetters;
};
MemberTables sortMembers(lua_State* L, BinderState& st, const ClassEntry& e);
// Members every component class has.
extern const std::span<const Member> componentMembers;

// ClassTables.cpp
void setClassMetatable(lua_State* L, ClassEntry& e, int cls, const MemberTables& t);
void setObjectMetatable(lua_State* L, BinderState& st, ClassEntry& e, int cls, const MemberTables& t);

// LazyClass.cpp
void complete(lua_State* L, BinderState& st, ClassEntry& e);
// Whether the table at idx still has a pending class's metatable.
bool hasPendingMetatable(lua_State* L, int idx);
// Pushes the shared metatable of pending class tables (static libraries have no __tostring).
void pushPendingMetatable(lua_State* L, ClassKind kind);

// Boxes.cpp
// Creates the userdata for an empty box, with the type's metatable (already at stack index meta, if
// given); pushed.
Box& newBox(lua_State* L, const ClassEntry& e, int meta = 0);
// Records a component class's quick adder for the quick paths (the class table at cls).
void addQuickAdder(lua_State* L, int cls, const ClassInfo& info);

}  // namespace script::binder
