// Script values of callback types, for bindings with callback-typed parameters and fields:
//   - a Lua function converts to a callback of the expected type;
//   - the self form, a table {fn, self}, converts to a callback that calls fn(self, ...) (self may
//     be nil: the call still passes it);
//   - nil converts to the type's no-op callback;
//   - a callback object of exactly the type passes as it is.
// Native callbacks are pushed as objects of the type's callback class (nil when unset); `+` and `-`
// on them combine and remove, and calling one invokes it. Conversions go through the per-type slots
// that the delegate registry fills; a type it left out raises "Delegate {0} not register".
#pragma once
#include <string>
#include <tuple>
#include <utility>

#include "platform/engine/HostError.h"
#include "platform/script/Binder.h"
#include "platform/script/Callback.h"
#include "platform/script/CallbackTypes.h"
#include "platform/script/RegistryTable.h"
#include "platform/script/Value.h"

namespace script {

[[noreturn]] void callbackNotRegistered(const char* displayName);
// A table {fn, self} with a function at 1 and a table or nil at 2.
bool isSelfForm(lua_State* L, int idx);

// ---- the further script kinds of callback arguments ----

// Enumerations: numbers.
template <class T>
  requires std::is_enum_v<T>
struct Value<T> {
  static void push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(static_cast<std::underlying_type_t<T>>(v))); }
  static bool is(lua_State* L, int i) { return lua_type(L, i) == LUA_TNUMBER; }
  static std::optional<T> get(lua_State* L, int i) {
    auto v = Value<std::underlying_type_t<T>>::get(L, i);
    if (!v) return std::nullopt;
    return static_cast<T>(*v);
  }
  static std::string expected(lua_State*) { return "number"; }
};

// Raw pointers: light userdata, nil for null.
template <>
struct Value<void*> {
  static void push(lua_State* L, void* p) {
    if (p) lua_pushlightuserdata(L, p);
    else lua_pushnil(L);
  }
  static bool is(lua_State* L, int i) { return lua_isnil(L, i) || lua_type(L, i) == LUA_TLIGHTUSERDATA; }
  static std::optional<void*> get(lua_State* L, int i) {
    if (lua_isnil(L, i)) return static_cast<void*>(nullptr);
    if (lua_type(L, i) != LUA_TLIGHTUSERDATA) return std::nullopt;
    return lua_touserdata(L, i);
  }
  static std::string expected(lua_State*) { return "pointer"; }
};

// Script tables: the table itself (absent for nil).
template <>
struct Value<TableRef> {
  static void push(lua_State* L, const TableRef& t) { t.push(L); }
  static bool is(lua_State* L, int i) { return lua_isnil(L, i) || lua_istable(L, i); }
  static std::optional<TableRef> get(lua_State* L, int i) {
    if (lua_isnil(L, i)) return TableRef{};
    if (!lua_istable(L, i)) return std::nullopt;
    return TableRef::at(L, i);
  }
  static std::string expected(lua_State*) { return "table"; }
};

// Engine value types passed by value: each push is an object of its own holding a copy.
template <class T>
struct IsValueCopy : std::false_type {};
template <>
struct IsValueCopy<engine::Scene> : std::true_type {};
template <>
struct IsValueCopy<engine::MeshGeneratorBuffers> : std::true_type {};

template <class T>
  requires IsValueCopy<T>::value
struct Value<T> {
  static void push(lua_State* L, const T& v) {
    auto copy = std::make_shared<T>(v);
    T* typed = copy.get();
    pushOwned(L, typeOf<T>(), std::move(copy), typed);
  }
  static bool is(lua_State* L, int i) { return get(L, i).has_value(); }
  static std::optional<T> get(lua_State* L, int i) {
    Box* b = toBox(L, i);
    if (!b || b->type != typeOf<T>() || !b->alive()) return std::nullopt;
    return *static_cast<T*>(b->object);
  }
  static std::string expected(lua_State* L) { return typeName(L, typeOf<T>()); }
};

// Object handles of callback arguments, also of classes only declared where the table names them:
// the object behind a box of exactly T's type, null for nil.
template <class T>
void pushObjectArg(lua_State* L, const std::shared_ptr<T>& object) {
  if constexpr (std::is_same_v<T, engine::MemoryStream>) pushMemoryStream(L, object);
  else pushOwned(L, typeOf<T>(), object, object.get());
}
template <class T>
std::optional<std::shared_ptr<T>> getObjectArg(lua_State* L, int i) {
  if constexpr (std::is_same_v<T, engine::MemoryStream>) return toMemoryStream(L, i);
  if (lua_isnil(L, i)) return std::shared_ptr<T>{};
  Box* b = toBox(L, i);
  if (!b || b->type != typeOf<T>() || !b->alive()) return std::nullopt;
  return std::shared_ptr<T>(b->strong, static_cast<T*>(b->object));
}

// The conversion of a script value to a callback of type CB; none when it stands for no such callback.
template <class CB>
std::optional<CB> toCallback(lua_State* L, int i) {
  auto create = CallbackSlots<CB>::create;
  switch (lua_type(L, i)) {
    case LUA_TNONE:
    case LUA_TNIL:
      if (!create) callbackNotRegistered(CB::displayName());
      return create(FunctionRef{}, TableRef{}, false);
    case LUA_TFUNCTION:
      if (!create) callbackNotRegistered(CB::displayName());
      return create(FunctionRef::at(L, i), TableRef{}, false);
    case LUA_TTABLE: {
      if (!isSelfForm(L, i)) return std::nullopt;
      if (!create) callbackNotRegistered(CB::displayName());
      lua_rawgeti(L, i, 1);
      FunctionRef fn = FunctionRef::at(L, -1);
      lua_rawgeti(L, i, 2);
      TableRef self = TableRef::at(L, -1);
      lua_pop(L, 2);
      return create(fn, self, true);
    }
    default: {
      Box* b = toBox(L, i);
      if (!b || b->type != typeOf<CB>() || !b->alive()) return std::nullopt;
      return *static_cast<CB*>(b->object);
    }
  }
}

template <class CB>
  requires CallbackValue<CB>
struct Value<CB> {
  static void push(lua_State* L, const CB& v) {
    if (!v) {
      lua_pushnil(L);
      return;
    }
    if (!CallbackSlots<CB>::push) callbackNotRegistered(CB::displayName());
    CallbackSlots<CB>::push(L, v);
  }
  // What may stand for the type when choosing an overload.
  static bool is(lua_State* L, int i) {
    switch (lua_type(L, i)) {
      case LUA_TNIL:
      case LUA_TFUNCTION: return true;
      case LUA_TTABLE: return isSelfForm(L, i);
      default: return CallbackSlots<CB>::test && CallbackSlots<CB>::test(L, i);
    }
  }
  static std::optional<CB> get(lua_State* L, int i) { return toCallback<CB>(L, i); }
  static std::string expected(lua_State*) { return std::string("function or ") + CB::displayName(); }
};

// ---- what the registry installs ----

// The argument test: nil, or a callback object of exactly the type (also one whose object is gone).
template <class CB>
bool testCallbackArgument(lua_State* L, int pos) {
  switch (lua_type(L, pos)) {
    case LUA_TNIL: return true;
    case LUA_TUSERDATA: {
      Box* b = toBox(L, pos);
      if (!b) return false;
      if (!b->alive()) return true;
      return b->type == typeOf<CB>();
    }
    default: return false;
  }
}

// The callback objects of single-entry callbacks by their target, weak-valued: reading a callback
// field again gives the object made for it before instead of a new one.
inline void pushCallbackObjects(lua_State* L) {
  static char key;
  pushRegistryTable(L, &key, "v");
}

// The pusher: a callback object carrying the type's callback metatable; nil when unset. A target
// belongs to one callback object while that lives (the object holds it), so it names the object.
template <class CB>
void pushCallbackObject(lua_State* L, const CB& cb) {
  if (!cb) {
    lua_pushnil(L);
    return;
  }
  const void* target = cb.entries().size() == 1 ? cb.entries().front().target.get() : nullptr;
  if (target) {
    pushCallbackObjects(L);
    lua_pushlightuserdata(L, const_cast<void*>(target));
    lua_rawget(L, -2);
    if (!lua_isnil(L, -1)) {
      lua_remove(L, -2);
      return;
    }
    lua_pop(L, 1);
  }
  auto held = std::make_shared<CB>(cb);
  CB* typed = held.get();
  pushOwned(L, typeOf<CB>(), std::move(held), typed);
  if (target) {
    lua_pushlightuserdata(L, const_cast<void*>(target));
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);
    lua_remove(L, -2);
  }
}

namespace detail {
// a + b: Lua picks the metamethod of the left operand when it has one, so a function operand is
// converted to the type of the callback beside it.
template <class CB>
int callbackAdd(lua_State* L) {
  CB a = check<CB>(L, 1), b = check<CB>(L, 2);
  push(L, CB::combine(a, b));
  return 1;
}

// a - b: b a function (its first entry goes) or a callback (its wrapper's first entry goes).
template <class CB>
int callbackSub(lua_State* L) {
  CB a = check<CB>(L, 1);
  if (lua_isfunction(L, 2)) {
    auto remove = CallbackSlots<CB>::removeFunction;
    if (!remove) callbackNotRegistered(CB::displayName());
    push(L, remove(a, FunctionRef::at(L, 2)));
    return 1;
  }
  CB b = check<CB>(L, 2);
  auto remove = CallbackSlots<CB>::removeCallback;
  if (!remove) callbackNotRegistered(CB::displayName());
  push(L, remove(a, b));
  return 1;
}

template <class T>
struct ArgReader {
  static Bare<T> read(lua_State* L, int i) { return check<T>(L, i); }
};
template <class T>
struct ArgReader<std::shared_ptr<T>> {
  static std::shared_ptr<T> read(lua_State* L, int i) {
    if (auto v = getObjectArg<T>(L, i)) return *v;
    argError(L, i, typeName(L, typeOf<T>()));
  }
};

template <class CB>
struct Invoke;
template <class Tag, class R, class... Args>
struct Invoke<Callback<Tag, R, Args...>> {
  using CB = Callback<Tag, R, Args...>;
  template <size_t... I>
  static int call(lua_State* L, std::index_sequence<I...>) {
    CB cb = check<CB>(L, 1);
    std::tuple<Bare<Args>...> args{ArgReader<Bare<Args>>::read(L, 2 + static_cast<int>(I))...};
    if constexpr (std::is_void_v<R>) {
      cb(std::get<I>(args)...);
      return 0;
    } else {
      push(L, cb(std::get<I>(args)...));
      return 1;
    }
  }
  static int run(lua_State* L) { return call(L, std::index_sequence_for<Args...>{}); }
};
}  // namespace detail

// The metamethods of every callback class.
template <class CB>
std::span<const Member> callbackMetamethods() {
  static const Member members[] = {
      {"__add", Kind::Static, &detail::callbackAdd<CB>},
      {"__sub", Kind::Static, &detail::callbackSub<CB>},
      {"__call", Kind::Static, &detail::Invoke<CB>::run},
  };
  return members;
}

// Registers the class of CB's callback objects as table.name (no New).
template <class CB>
void registerCallbackClass(lua_State* L, const char* table, const char* name) {
  registerClass(L, {.name = name,
                    .table = table,
                    .kind = ClassKind::Plain,
                    .type = typeOf<CB>(),
                    .metamethods = callbackMetamethods<CB>()});
}

// Class-table function (fn[, self]) -> callback of CB: one argument builds it without self, two with
// self (even a nil one); a nil fn gives the type's no-op callback.
template <class CB>
struct MakeCallbackTypes {
  static std::string arguments(lua_State*) { return std::string("function for ") + CB::displayName() + " or nil, table or nil"; }
  static std::string result(lua_State* L) { return typeName(L, typeOf<CB>()); }
  static constexpr Signature signature{&arguments, &result};
};
template <class CB>
int makeCallback(lua_State* L) {
  (void)detail::Described<&makeCallback<CB>, MakeCallbackTypes<CB>>::done;
  auto create = CallbackSlots<CB>::create;
  if (!create) callbackNotRegistered(CB::displayName());
  int first = firstArg(L);
  if (!lua_isnoneornil(L, first) && !lua_isfunction(L, first)) argError(L, first, "function");
  if (argCount(L) >= 2 && !lua_isnil(L, first + 1) && !lua_istable(L, first + 1)) argError(L, first + 1, "table");
  FunctionRef fn = FunctionRef::at(L, first);
  CB cb = argCount(L) >= 2 ? create(fn, TableRef::at(L, first + 1), true) : create(fn, TableRef{}, false);
  pushCallbackObject(L, cb);
  return 1;
}

}  // namespace script
