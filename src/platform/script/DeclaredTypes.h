// The script kinds of C++ types as text, and the declared types of members written by hand: beside
// such a member its binding writes typed<R(A...)> (one function type per overload, the arguments
// after self as its checks read them) or typed<T> (a field's type). Only the API reference reads
// them; a test calls a sample of the declared members with arguments of the wrong kind and expects
// the declared kind in the error.
#pragma once
#include <lua.hpp>

#include <optional>
#include <string>
#include <type_traits>

#include "platform/script/CallbackValue.h"
#include "platform/script/NumberRecord.h"
#include "platform/script/Signature.h"
#include "platform/script/Value.h"

namespace script {

// Kinds that no C++ value type stands for.
struct AnyValue {
  static std::string describe(lua_State*) { return "any"; }
};
struct ComponentClass {  // a component class table, as AddComponent takes it
  static std::string describe(lua_State*) { return "component class"; }
};
struct AnyComponent {  // a component of the class asked for
  static std::string describe(lua_State*) { return "component"; }
};
struct Nil {
  static std::string describe(lua_State*) { return "nil"; }
};
template <class... T>
struct OneOf {  // any of the kinds
  static std::string describe(lua_State* L);
};
template <class T, int N>
struct ListOf {  // a table of exactly N values
  static std::string describe(lua_State* L);
};
template <class T>
struct Rest {  // any number of further arguments
  static std::string describe(lua_State* L);
};
template <class... R>
struct Results {  // several results
  static std::string describe(lua_State* L);
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// The script kind of a C++ type, "?" for one the runtime has no name for.
template <class T>
std::string kindOf([[maybe_unused]] lua_State* L) {
  using B = std::remove_cvref_t<T>;
  if constexpr (std::is_void_v<B>) return "";
  else if constexpr (requires { B::describe(L); }) return B::describe(L);
  else if constexpr (IsOptional<B>::value) return kindOf<typename B::value_type>(L) + " or nil";
  else if constexpr (requires { Value<B>::expected(L); }) return Value<B>::expected(L);
  else if constexpr (std::is_pointer_v<B>) return "lightuserdata";
  else return "?";
}

template <class... A>
std::string kindsOf([[maybe_unused]] lua_State* L) {
  std::string out;
  ((out += (out.empty() ? "" : ", ") + kindOf<A>(L)), ...);
  return out;
}

template <class... T>
std::string OneOf<T...>::describe(lua_State* L) {
  std::string out;
  ((out += (out.empty() ? "" : " or ") + kindOf<T>(L)), ...);
  return out;
}
template <class T, int N>
std::string ListOf<T, N>::describe(lua_State* L) {
  return "table of " + std::to_string(N) + " " + kindOf<T>(L);
}
template <class T>
std::string Rest<T>::describe(lua_State* L) {
  return kindOf<T>(L) + "...";
}
template <class... R>
std::string Results<R...>::describe(lua_State* L) {
  return kindsOf<R...>(L);
}

namespace detail {
template <class F>
struct FormOf {  // a field of type F
  static constexpr Signature value{&kindsOf<>, &kindOf<F>};
};
template <class R, class... A>
struct FormOf<R(A...)> {
  static constexpr Signature value{&kindsOf<A...>, &kindOf<R>};
};
template <class... F>
inline constexpr Signature forms[] = {FormOf<F>::value...};
}  // namespace detail

template <class... F>
inline constexpr Forms typed{detail::forms<F...>};

}  // namespace script
