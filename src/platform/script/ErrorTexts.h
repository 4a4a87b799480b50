// The texts of script errors about members, arguments and fields: the binder's C++ and the host's
// Lua chunks (ErrorTexts.lua, handed to them by pushErrorTexts) write the same words.
#pragma once
#include <lua.hpp>

#include <string>
#include <string_view>

namespace script::texts {

// "Class.member: message"
std::string member(std::string_view cls, std::string_view member, std::string_view message);
// "bad argument #n (expected expected, got got)"; "bad self (...)" for n below 1.
std::string badArgument(int n, std::string_view expected, std::string_view got);
// "Class has no field 'key'"
std::string noField(std::string_view cls, std::string_view key);
// "Class.key is read-only"
std::string readOnly(std::string_view cls, std::string_view key);
// "Class: cannot assign a <type> key"
std::string badKey(std::string_view cls, std::string_view keyType);

// Pushes the Lua side: a table of the functions above, by the same names (made once a state).
void pushErrorTexts(lua_State* L);

}  // namespace script::texts
