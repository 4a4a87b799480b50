/*
 * Evaluates Lua text in a given runtime and hands results or errors back as C++ strings.
 */
#include "support/LuaEval.h"

#include <lua.hpp>

#include "platform/engine/HostError.h"

namespace testing_support {

std::string evalIn(script::Runtime& runtime, const std::string& expr) {
  // The result travels through the global __result, which each call overwrites.
  runtime.runString("__result = tostring(" + expr + ")");
  lua_State* L = runtime.state();
  lua_getglobal(L, "__result");
  const char* text = lua_tostring(L, -1);
  std::string s = text ? text : "";
  lua_pop(L, 1);
  return s;
}

std::string errorIn(script::Runtime& runtime, const std::string& source) {
  try {
    runtime.runString(source);
  } catch (const engine::HostError& e) {
    std::string m = e.what();
    // Without a traceback, find gives npos and substr keeps the whole message.
    return m.substr(0, m.find("\nstack traceback:"));
  }
  return "";
}

}  // namespace testing_support
