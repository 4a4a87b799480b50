// Argument and result types of bound functions, for the host's API reference: texts such as
// "string, number" or "Std.ByteArray", made when asked (the state resolves the script names of host
// classes). The adapters of Adapt.h describe the functions they make; a function written by hand
// declares its types where it is registered (DeclaredTypes.h). Filled before main, read-only
// afterwards.
#pragma once
#include <lua.hpp>

#include <span>
#include <string>

namespace script {

using TypeText = std::string (*)(lua_State* L);

struct Signature {
  TypeText arguments;  // after self, for methods
  TypeText result;     // "" for none
};

// The forms of one member, one per overload (a field has one: its type as the result).
using Forms = std::span<const Signature>;

void describeFunction(lua_CFunction fn, Signature signature);
// The description of fn, or null.
const Signature* signatureOf(lua_CFunction fn);

namespace detail {
// Describes Fn with Of::signature once, before main: a template function that names
// Described<itself, ...>::done in its body describes every instance that is made.
template <lua_CFunction Fn, class Of>
struct Described {
  static inline const bool done = (describeFunction(Fn, Of::signature), true);
};
}  // namespace detail

}  // namespace script
