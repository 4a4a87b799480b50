// Argument and result types of bound functions, for the host's API reference. The adapters of
// Adapt.h describe the functions they make when they are instantiated; a function written by hand
// has no description. Filled before main, read-only afterwards.
#pragma once
#include <lua.hpp>

#include <string>
#include <type_traits>

#include "platform/script/Value.h"

namespace script {

// Texts such as "string, number" or "Std.ByteArray"; the state resolves the script names of host
// classes.
using TypeText = std::string (*)(lua_State* L);

struct Signature {
  TypeText arguments;  // after self, for methods
  TypeText result;     // "" for none
};

void describeFunction(lua_CFunction fn, Signature signature);
// The description of fn, or null.
const Signature* signatureOf(lua_CFunction fn);

// The script kind of a C++ type, "?" for one the runtime has no name for.
template <class T>
std::string kindOf([[maybe_unused]] lua_State* L) {
  using B = std::remove_cvref_t<T>;
  if constexpr (std::is_void_v<B>) return "";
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

}  // namespace script
