// The host's Lua chunks and the binder's C++ word their errors the same: both sides of ErrorTexts.
#include <gtest/gtest.h>
#include <lua.hpp>

#include <functional>
#include <string>
#include <vector>

#include "platform/script/ErrorTexts.h"

namespace {

namespace texts = script::texts;

// One message asked for twice: through the Lua function that the first field names, and through
// cpp. The arguments are written out in both places, so they have to agree within each case.
struct Case {
  const char* function;
  std::vector<std::string> strings;  // the arguments; a leading number goes as a number
  // -100 stands for no number, since 0 is a real argument in one of the badArgument cases.
  int number = -100;                 // when set, the first argument
  std::function<std::string()> cpp;
};

TEST(ErrorTexts, LuaSideWritesWhatTheBinderWrites) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  const std::vector<Case> cases = {
      {"member", {"ByteArray", "ToString", "length 3 out of range"}, -100,
       [] { return texts::member("ByteArray", "ToString", "length 3 out of range"); }},
      {"badArgument", {"int64", "string"}, 2, [] { return texts::badArgument(2, "int64", "string"); }},
      {"badArgument", {"Std.ByteArray", "cdata"}, 0, [] { return texts::badArgument(0, "Std.ByteArray", "cdata"); }},
      {"noField", {"Engine.SceneObject", "nope"}, -100, [] { return texts::noField("Engine.SceneObject", "nope"); }},
      {"readOnly", {"MemoryStream", "Length"}, -100, [] { return texts::readOnly("MemoryStream", "Length"); }},
      {"badKey", {"ByteArray", "boolean"}, -100, [] { return texts::badKey("ByteArray", "boolean"); }},
  };
  // Leaves the table of functions on top of the stack; each pass must end with it back at -1 for
  // the next lua_getfield.
  texts::pushErrorTexts(L);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function);
    lua_getfield(L, -1, c.function);
    ASSERT_TRUE(lua_isfunction(L, -1));
    int n = 0;
    // The number goes first: badArgument(2, "int64", "string") pushes 2 and then the two strings,
    // so n is 3.
    if (c.number != -100) lua_pushinteger(L, c.number), ++n;
    for (const std::string& s : c.strings) lua_pushlstring(L, s.data(), s.size()), ++n;
    ASSERT_EQ(lua_pcall(L, n, 1, 0), 0) << lua_tostring(L, -1);
    EXPECT_EQ(std::string(lua_tostring(L, -1)), c.cpp());
    lua_pop(L, 1);
  }
  lua_close(L);
}

}  // namespace
