// Host objects that scripts reach as FFI structs rather than userdata: the JIT compiles their field
// reads and writes, and the host memory behind them is shared with native users, never copied.
// Each kind's Lua side (its struct, metatype and `wrap` function) is made once per runtime, when the
// first object of the kind is pushed: a game that never uses a kind does not compile its source at
// start-up. These helpers carry objects between the two sides.
#pragma once
#include <lua.hpp>

#include <initializer_list>
#include <memory>
#include <string_view>

#include "platform/script/FfiCall.h"

namespace script {

// lua_type of a cdata value in LuaJIT (lua.h names no such type).
inline constexpr int CDATA_TYPE = 10;

// Registry keys of one kind, and what makes its Lua side (with defineFfiKind).
struct FfiKind {
  void (*define)(lua_State* L) = nullptr;
  char wrap = 0;     // wrap(identity, owner, pointer, number, fresh) -> object, ownerTaken
  char ours = 0;     // ours(value) -> whether it is an object of the kind
  char objects = 0;  // weak-valued table of the objects by identity
};

// Makes the kind's Lua side in this state unless it is there already (a kind whose source uses
// another kind's struct requires that one first).
void requireFfiKind(lua_State* L, const FfiKind& kind);

// Runs a kind's Lua source with (ffi, sealed, texts, pointers..., functions...) as its arguments
// (texts: the error texts of ErrorTexts.h); pointers
// are C functions for FFI calls, functions are Lua C functions. The source declares its struct with
// sealed(name, declarations) and returns the two types it gives (the sealed struct, whose fields
// include an `owner` pointer, and the pointer to its fields), its metatable and
// init(object, pointer, number), which fills a new object; the pointer arrives as its address, a
// number, for the init to ffi.cast (so that the JIT compiles it). `release(owner)` is what the
// finalizer calls. The C++ side reads an object's fields through a struct laid out as declared.
void defineFfiKind(lua_State* L, FfiKind& kind, const char* name, std::string_view source, void (*release)(void*),
                   std::initializer_list<void*> pointers = {}, std::initializer_list<lua_CFunction> functions = {});

// Pushes the one object of the kind for `identity` (made on first push, reused while it lives).
// `owner` is handed over to the new object's finalizer; false means an older object was reused.
// `fresh` says that nothing else holds what the owner holds: no object can exist for it yet.
bool pushFfi(lua_State* L, const FfiKind& kind, const void* identity, void* owner, void* pointer, double number,
             bool fresh);

// The struct of a value of the kind, or null when the value is anything else.
void* ffiStruct(lua_State* L, int idx, const FfiKind& kind);
// Records the object at idx as the one of `identity`, now that native code holds what it owns and
// may push it again.
void shareFfi(lua_State* L, int idx, const FfiKind& kind, const void* identity);

// A struct's owner field holds a heap-allocated shared_ptr; these make and release it.
// The finalizer calls it through the FFI (FfiCall.h).
template <class T>
void releaseShared(void* owner) {
  FfiCallScope ffiCall;
  delete static_cast<std::shared_ptr<T>*>(owner);
}
template <class T>
void pushShared(lua_State* L, const FfiKind& kind, std::shared_ptr<T> object, void* pointer, double number) {
  if (!object) {
    lua_pushnil(L);
    return;
  }
  const void* identity = object.get();
  // Handed over by its only holder (moved in): fresh.
  const bool fresh = object.use_count() == 1;
  auto owner = std::make_unique<std::shared_ptr<T>>(std::move(object));
  if (pushFfi(L, kind, identity, owner.get(), pointer, number, fresh)) owner.release();
}

}  // namespace script
