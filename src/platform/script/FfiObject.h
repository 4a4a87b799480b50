// Host objects that scripts reach as FFI structs rather than userdata: the JIT compiles their field
// reads and writes, and the host memory behind them is shared with native users, never copied.
// Each kind's Lua side (its struct, metatype and `wrap` function) is made once per runtime by its
// binding; these helpers carry objects between the two sides.
#pragma once
#include <lua.hpp>

#include <initializer_list>
#include <memory>

namespace script {

// lua_type of a cdata value in LuaJIT (lua.h names no such type).
inline constexpr int CDATA_TYPE = 10;

// Registry keys of one kind.
struct FfiKind {
  char wrap = 0;   // wrap(identity, owner, pointer, number) -> object, ownerTaken
  char known = 0;  // weak-keyed set of the kind's live objects
};

// Runs a kind's Lua source with (ffi, pointers..., functions...) as its arguments: pointers are C
// functions for FFI calls, functions are Lua C functions. The source returns the kind's struct type
// (with an `owner` pointer field), its metatable and init(object, pointer, number), which fills a new
// object. `release(owner)` is what the finalizer calls.
void defineFfiKind(lua_State* L, FfiKind& kind, const char* name, const char* source, void (*release)(void*),
                   std::initializer_list<void*> pointers = {}, std::initializer_list<lua_CFunction> functions = {});

// Pushes the one object of the kind for `identity` (made on first push, reused while it lives).
// `owner` is handed over to the new object's finalizer; false means an older object was reused.
bool pushFfi(lua_State* L, const FfiKind& kind, const void* identity, void* owner, void* pointer, double number);

// The struct of a value of the kind, or null when the value is anything else.
void* ffiStruct(lua_State* L, int idx, const FfiKind& kind);

// A struct's owner field holds a heap-allocated shared_ptr; these make and release it.
template <class T>
void releaseShared(void* owner) {
  delete static_cast<std::shared_ptr<T>*>(owner);
}
template <class T>
void pushShared(lua_State* L, const FfiKind& kind, std::shared_ptr<T> object, void* pointer, double number) {
  if (!object) {
    lua_pushnil(L);
    return;
  }
  const void* identity = object.get();
  auto owner = std::make_unique<std::shared_ptr<T>>(std::move(object));
  if (pushFfi(L, kind, identity, owner.get(), pointer, number)) owner.release();
}

}  // namespace script
