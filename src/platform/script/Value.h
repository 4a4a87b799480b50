// Pushing and reading values of every script kind: numbers, booleans, strings, boxed 64-bit
// integers, Std.ByteArray (engine::Bytes), Std.MemoryStream, Engine.Vector2/3 and host objects.
// check<T> raises an argument error naming the class and member; get<T> never raises (for results
// read by native callers); takes<T...> picks an overload by argument count and types.
#pragma once
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/engine/Bytes.h"
#include "platform/engine/Component.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Vector.h"
#include "platform/script/Binder.h"
#include "platform/script/BytesValue.h"
#include "platform/engine/MemoryStream.h"

namespace script {

// Boxed 64-bit integers (LuaJIT cdata int64_t / uint64_t).
void pushInt64(lua_State* L, int64_t v);
void pushUInt64(lua_State* L, uint64_t v);
// 1 = int64_t, 2 = uint64_t, 0 = neither.
int boxedKind(lua_State* L, int idx);
uint64_t boxedBits(lua_State* L, int idx);

// Pops a table and makes it the metatable of the vector tables pushed from then on (dims 2 or 3).
void setVectorMetatable(lua_State* L, int dims);

// A number, or a boxed integer truncated to a double.
std::optional<double> toNumber(lua_State* L, int idx);
// A whole number toward zero, or a boxed integer as it stands.
std::optional<int64_t> toInteger(lua_State* L, int idx);

// The argument's index as the script counts it (self excluded) and the error.
[[noreturn]] void argError(lua_State* L, int idx, const std::string& expected);
// The same for a whole number outside [min, max], naming it.
[[noreturn]] void rangeError(lua_State* L, int idx, int64_t value, int64_t min, int64_t max);
// Raised when no overload takes the given arguments.
[[noreturn]] void noOverload(lua_State* L);
// First argument index after self for the running member (2 for methods and fields, else 1).
int firstArg(lua_State* L);
// Number of arguments after self.
int argCount(lua_State* L);

template <class T, class = void>
struct Value;

template <>
struct Value<bool> {
  static void push(lua_State* L, bool v) { lua_pushboolean(L, v); }
  static bool is(lua_State* L, int i) { return lua_type(L, i) == LUA_TBOOLEAN; }
  static std::optional<bool> get(lua_State* L, int i) {
    if (!is(L, i)) return std::nullopt;
    return lua_toboolean(L, i) != 0;
  }
  static std::string expected(lua_State*) { return "boolean"; }
};

// 8- to 32-bit integers: numbers truncated toward zero. A 32-bit one outside its type's range is no
// such integer (it would wrap into another value).
template <class T>
struct Value<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> && (sizeof(T) < 8)>> {
  static void push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
  static bool is(lua_State* L, int i) { return lua_type(L, i) == LUA_TNUMBER || boxedKind(L, i) != 0; }
  static std::optional<T> get(lua_State* L, int i) {
    auto v = toInteger(L, i);
    if (!v) return std::nullopt;
    if constexpr (sizeof(T) == 4) {
      if (*v < int64_t(std::numeric_limits<T>::min()) || *v > int64_t(std::numeric_limits<T>::max()))
        return std::nullopt;
    }
    return static_cast<T>(*v);
  }
  static std::string expected(lua_State*) { return "number"; }
};

template <>
struct Value<int64_t> {
  static void push(lua_State* L, int64_t v) { pushInt64(L, v); }
  static bool is(lua_State* L, int i) { return lua_type(L, i) == LUA_TNUMBER || boxedKind(L, i) != 0; }
  static std::optional<int64_t> get(lua_State* L, int i) { return toInteger(L, i); }
  static std::string expected(lua_State*) { return "int64"; }
};

template <>
struct Value<uint64_t> {
  static void push(lua_State* L, uint64_t v) { pushUInt64(L, v); }
  static bool is(lua_State* L, int i) { return Value<int64_t>::is(L, i); }
  static std::optional<uint64_t> get(lua_State* L, int i) {
    if (boxedKind(L, i) != 0) return boxedBits(L, i);
    auto v = toInteger(L, i);
    if (!v) return std::nullopt;
    return static_cast<uint64_t>(*v);
  }
  static std::string expected(lua_State*) { return "uint64"; }
};

template <class T>
struct Value<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static void push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
  static bool is(lua_State* L, int i) { return lua_type(L, i) == LUA_TNUMBER || boxedKind(L, i) != 0; }
  static std::optional<T> get(lua_State* L, int i) {
    auto v = toNumber(L, i);
    if (!v) return std::nullopt;
    return static_cast<T>(*v);
  }
  static std::string expected(lua_State*) { return "number"; }
};

// The text of the argument in place, for the length of the call (the Lua string stays on the stack).
// Numbers are accepted as their text, as Lua itself does.
template <>
struct Value<std::string_view> {
  static void push(lua_State* L, std::string_view v) { lua_pushlstring(L, v.data(), v.size()); }
  static bool is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
  static std::optional<std::string_view> get(lua_State* L, int i) {
    int t = lua_type(L, i);
    if (t != LUA_TSTRING && t != LUA_TNUMBER) return std::nullopt;
    size_t n = 0;
    const char* s = lua_tolstring(L, i, &n);
    return std::string_view(s, n);
  }
  static std::string expected(lua_State*) { return "string"; }
};

template <>
struct Value<std::string> {
  static void push(lua_State* L, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
  static bool is(lua_State* L, int i) { return Value<std::string_view>::is(L, i); }
  static std::optional<std::string> get(lua_State* L, int i) {
    if (auto text = Value<std::string_view>::get(L, i)) return std::string(*text);
    return std::nullopt;
  }
  static std::string expected(lua_State* L) { return Value<std::string_view>::expected(L); }
};

template <>
struct Value<const char*> {
  static void push(lua_State* L, const char* v) {
    if (v) lua_pushstring(L, v);
    else lua_pushnil(L);
  }
};

// Std.ByteArray; nil is the null buffer.
template <>
struct Value<engine::Bytes> {
  static void push(lua_State* L, const engine::Bytes& v) { pushByteArray(L, v); }
  static void push(lua_State* L, engine::Bytes&& v) { pushByteArray(L, std::move(v)); }
  static bool is(lua_State* L, int i) { return isByteArray(L, i); }
  static std::optional<engine::Bytes> get(lua_State* L, int i) { return toByteArray(L, i); }
  static std::string expected(lua_State*) { return "Std.ByteArray"; }
};

// Std.MemoryStream; nil is the null stream.
template <>
struct Value<std::shared_ptr<engine::MemoryStream>> {
  static void push(lua_State* L, const std::shared_ptr<engine::MemoryStream>& v) { pushMemoryStream(L, v); }
  static void push(lua_State* L, std::shared_ptr<engine::MemoryStream>&& v) { pushMemoryStream(L, std::move(v)); }
  static bool is(lua_State* L, int i) { return isMemoryStream(L, i); }
  static std::optional<std::shared_ptr<engine::MemoryStream>> get(lua_State* L, int i) { return toMemoryStream(L, i); }
  static std::string expected(lua_State*) { return "Std.MemoryStream"; }
};

template <>
struct Value<engine::Vector2> {
  static void push(lua_State* L, const engine::Vector2& v);
  static bool is(lua_State* L, int i);
  static std::optional<engine::Vector2> get(lua_State* L, int i);
  static std::string expected(lua_State*) { return "Engine.Vector2"; }
};

template <>
struct Value<engine::Vector3> {
  static void push(lua_State* L, const engine::Vector3& v);
  static bool is(lua_State* L, int i);
  static std::optional<engine::Vector3> get(lua_State* L, int i);
  static std::string expected(lua_State*) { return "Engine.Vector3"; }
};

namespace detail {
// Host objects as arguments: T*, std::shared_ptr<T> (plain objects) and engine::ScenePtr<T> (scene
// objects and components) of a class T; Pointee<X> is that T.
template <class T>
struct HostPointer {
  static constexpr bool is = false;
};
template <class T>
struct HostPointer<T*> {
  static constexpr bool is = std::is_class_v<T>;
  using type = T;
};
template <class T>
struct HostPointer<std::shared_ptr<T>> {
  static constexpr bool is = std::is_class_v<T>;
  using type = T;
};
template <class T>
struct HostPointer<engine::ScenePtr<T>> {
  static constexpr bool is = std::is_class_v<T>;
  using type = T;
};
template <class T>
constexpr bool isHostObject = HostPointer<T>::is;
template <class T>
using Pointee = typename HostPointer<T>::type;

template <class T>
constexpr bool isWeakHeld = std::is_base_of_v<engine::Component, T> || std::is_base_of_v<engine::SceneObject, T>;

// The object behind a box as T*, or null when it is of another type or gone.
template <class T>
T* objectOf(Box* b) {
  if (!b || !b->alive()) return nullptr;
  if constexpr (std::is_base_of_v<engine::Component, T>) {
    if (b->type == typeOf<T>()) return static_cast<T*>(b->object);
    return b->component ? dynamic_cast<T*>(b->component) : nullptr;
  } else if constexpr (std::is_base_of_v<engine::SceneObject, T>) {
    return b->sceneObject ? static_cast<T*>(b->sceneObject) : nullptr;
  } else {
    return b->type == typeOf<T>() ? static_cast<T*>(b->object) : nullptr;
  }
}
// What became of the object of a box that is gone.
inline const char* goneAs(const Box* b) { return b->finalized ? "finalized" : "destroyed"; }
// A box of the right type whose object is gone (a destroyed component, a finalized texture).
template <class T>
bool isGone(Box* b) {
  if (!b || b->alive()) return false;
  if constexpr (std::is_base_of_v<engine::Component, T>) return b->component != nullptr;
  else if constexpr (std::is_base_of_v<engine::SceneObject, T>) return b->sceneObject != nullptr;
  else return b->type == typeOf<T>();
}
}  // namespace detail

// Host objects by pointer: nil is null. Components and scene objects are known by their handle (the
// scene owns them); plain objects must be pushed as shared_ptr so that their userdata can own them.
template <class T>
struct Value<T*, std::enable_if_t<std::is_class_v<T>>> {
  static void push(lua_State* L, T* v) {
    if constexpr (std::is_base_of_v<engine::Component, T>) {
      pushComponent(L, typeOf<T>(), v, v);
    } else if constexpr (std::is_base_of_v<engine::SceneObject, T>) {
      pushSceneObject(L, v);
    } else {
      static_assert(detail::isWeakHeld<T>, "push plain host objects as std::shared_ptr");
    }
  }
  static bool is(lua_State* L, int i) {
    if (lua_isnil(L, i)) return true;
    Box* b = toBox(L, i);
    return detail::objectOf<T>(b) != nullptr || detail::isGone<T>(b);
  }
  static std::optional<T*> get(lua_State* L, int i) {
    if (lua_isnil(L, i)) return static_cast<T*>(nullptr);
    T* p = detail::objectOf<T>(toBox(L, i));
    if (!p) return std::nullopt;
    return p;
  }
  static std::string expected(lua_State* L) { return typeName(L, typeOf<T>()); }
};

template <class T>
struct Value<std::shared_ptr<T>, std::enable_if_t<std::is_class_v<T>>> {
  static void push(lua_State* L, const std::shared_ptr<T>& v) {
    static_assert(!detail::isWeakHeld<T>, "scene objects and components are held as engine::ScenePtr");
    pushOwned(L, typeOf<T>(), v, v.get());
  }
  static bool is(lua_State* L, int i) { return Value<T*>::is(L, i); }
  static std::optional<std::shared_ptr<T>> get(lua_State* L, int i) {
    static_assert(!detail::isWeakHeld<T>, "scene objects and components are held as engine::ScenePtr");
    if (lua_isnil(L, i)) return std::shared_ptr<T>{};
    Box* b = toBox(L, i);
    T* p = detail::objectOf<T>(b);
    if (!p) return std::nullopt;
    return std::shared_ptr<T>(b->strong, p);
  }
  static std::string expected(lua_State* L) { return typeName(L, typeOf<T>()); }
};

// A share of a scene object or component, for a host function that keeps it beyond the call.
template <class T>
struct Value<engine::ScenePtr<T>, std::enable_if_t<detail::isWeakHeld<T>>> {
  static void push(lua_State* L, const engine::ScenePtr<T>& v) { Value<T*>::push(L, v.get()); }
  static bool is(lua_State* L, int i) { return Value<T*>::is(L, i); }
  static std::optional<engine::ScenePtr<T>> get(lua_State* L, int i) {
    if (lua_isnil(L, i)) return engine::ScenePtr<T>{};
    T* p = detail::objectOf<T>(toBox(L, i));
    if (!p) return std::nullopt;
    return engine::ScenePtr<T>(p->shared_from_this(), p);
  }
  static std::string expected(lua_State* L) { return typeName(L, typeOf<T>()); }
};

// Optional values: nil is none.
template <class T>
struct Value<std::optional<T>> {
  static void push(lua_State* L, const std::optional<T>& v) {
    if (v) Value<T>::push(L, *v);
    else lua_pushnil(L);
  }
  static bool is(lua_State* L, int i) { return lua_isnil(L, i) || Value<T>::is(L, i); }
  static std::optional<std::optional<T>> get(lua_State* L, int i) {
    if (lua_isnoneornil(L, i)) return std::optional<T>{};
    if (auto v = Value<T>::get(L, i)) return std::optional<T>(std::move(*v));
    return std::nullopt;
  }
  static std::string expected(lua_State* L) { return Value<T>::expected(L) + " or nil"; }
};

// Lists: Lua arrays from index 1.
template <class T>
struct Value<std::vector<T>> {
  static void push(lua_State* L, const std::vector<T>& v) {
    lua_createtable(L, static_cast<int>(v.size()), 0);
    for (size_t i = 0; i < v.size(); ++i) {
      Value<T>::push(L, v[i]);
      lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
  }
  static bool is(lua_State* L, int i) { return lua_istable(L, i); }
  static std::optional<std::vector<T>> get(lua_State* L, int i) {
    if (!lua_istable(L, i)) return std::nullopt;
    std::vector<T> out;
    int n = static_cast<int>(lua_objlen(L, i));
    out.reserve(static_cast<size_t>(n));
    for (int k = 1; k <= n; ++k) {
      lua_rawgeti(L, i, k);
      auto v = Value<T>::get(L, -1);
      lua_pop(L, 1);
      if (!v) return std::nullopt;
      out.push_back(std::move(*v));
    }
    return out;
  }
  static std::string expected(lua_State* L) { return "table of " + Value<T>::expected(L); }
};

template <class T>
using Bare = std::remove_cvref_t<T>;

// A value handed over (an rvalue) is moved on, so that a buffer nobody else holds is pushed as fresh.
template <class T>
void push(lua_State* L, T&& v) {
  if constexpr (std::is_array_v<std::remove_reference_t<T>>) Value<const char*>::push(L, v);
  else Value<Bare<T>>::push(L, std::forward<T>(v));
}

template <class T>
bool is(lua_State* L, int idx) {
  return Value<Bare<T>>::is(L, idx);
}

template <class T>
std::optional<Bare<T>> get(lua_State* L, int idx) {
  return Value<Bare<T>>::get(L, idx);
}

// Raises "Class.member: bad argument #n (X expected, got Y)" (or a "destroyed" error).
template <class T>
Bare<T> check(lua_State* L, int idx) {
  if (auto v = Value<Bare<T>>::get(L, idx)) return std::move(*v);
  if constexpr (detail::isHostObject<Bare<T>>) {
    Box* b = toBox(L, idx);
    if (detail::isGone<detail::Pointee<Bare<T>>>(b))
      argError(L, idx, "a live " + Value<Bare<T>>::expected(L) + "; the object was " + detail::goneAs(b));
  }
  if constexpr (std::is_integral_v<Bare<T>> && sizeof(Bare<T>) == 4) {
    if (auto whole = toInteger(L, idx))
      rangeError(L, idx, *whole, std::numeric_limits<Bare<T>>::min(), std::numeric_limits<Bare<T>>::max());
  }
  argError(L, idx, Value<Bare<T>>::expected(L));
}

// None or nil gives the default.
template <class T>
Bare<T> opt(lua_State* L, int idx, Bare<T> fallback) {
  if (lua_isnoneornil(L, idx)) return fallback;
  return check<T>(L, idx);
}

// The object a method or field runs on (stack index 1); raises when it is missing, of another type or
// destroyed, naming the member.
template <class T>
T& self(lua_State* L) {
  Box* b = toBox(L, 1);
  if (T* p = detail::objectOf<T>(b)) return *p;
  if (detail::isGone<T>(b)) raise(L, "the " + typeName(L, typeOf<T>()) + " object was " + detail::goneAs(b));
  raise(L, "bad self (" + typeName(L, typeOf<T>()) + " expected, got " + luaL_typename(L, 1) +
               "; call methods with ':')");
}

// Overload choice: true when exactly sizeof...(T) arguments follow self and each is of its type.
template <class... T>
bool takes(lua_State* L) {
  int first = firstArg(L);
  if (lua_gettop(L) - first + 1 != static_cast<int>(sizeof...(T))) return false;
  int i = first;
  return (is<T>(L, i++) && ...);
}

// Factory and finder for ClassInfo::component.
template <class T>
ComponentOps componentOps() {
  static_assert(std::is_base_of_v<engine::Component, T>);
  ComponentOps ops;
  ops.add = [](lua_State* L, engine::SceneObject& o) {
    push(L, &o.addComponent<T>());
    return 1;
  };
  ops.find = [](lua_State* L, engine::SceneObject& o) {
    push(L, o.getComponent<T>());
    return 1;
  };
  return ops;
}

}  // namespace script
