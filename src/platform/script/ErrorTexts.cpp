/*
 * Builds the wording of script errors by joining the caller's pieces into new strings, and hands
 * Lua chunks their own table of such functions, kept under a registry key.
 */
#include "platform/script/ErrorTexts.h"

#include "platform/script/ErrorTexts.lua.h"
#include "platform/script/RegistryTable.h"

namespace script::texts {
namespace {
// Only its address matters, as a registry key that no other object can share; the value is not
// used.
char kErrorTexts;

std::string join(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out += p;
  return out;
}
}  // namespace

std::string member(std::string_view cls, std::string_view member, std::string_view message) {
  return join({cls, ".", member, ": ", message});
}

// Numbers below 1 mean self: (0, "Rect", "nil") gives "bad self (Rect expected, got nil)", while 2
// gives "bad argument #2 (...)".
std::string badArgument(int n, std::string_view expected, std::string_view got) {
  if (n < 1) return join({"bad self (", expected, " expected, got ", got, ")"});
  return join({"bad argument #", std::to_string(n), " (", expected, " expected, got ", got, ")"});
}

std::string noField(std::string_view cls, std::string_view key) { return join({cls, " has no field '", key, "'"}); }

std::string readOnly(std::string_view cls, std::string_view key) { return join({cls, ".", key, " is read-only"}); }

std::string badKey(std::string_view cls, std::string_view keyType) {
  return join({cls, ": cannot assign a ", keyType, " key"});
}

void pushErrorTexts(lua_State* L) { pushRegistryChunk(L, &kErrorTexts, luasource::ErrorTexts, "=ErrorTexts"); }

}  // namespace script::texts
