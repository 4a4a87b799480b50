// Path and switch settings that the script runtime reads when it starts. The paths are fixed the
// first time they are read, from the running engine's data path and persistent data directory.
#pragma once
#include <string>

struct LuaConst {
  static constexpr const char* osDir = "Android";
  static constexpr bool openLuaSocket = true;
  static constexpr bool openLuaDebugger = false;

  static const std::string& luaDir();     // data path + "/Lua"
  static const std::string& weftDir();    // data path + "/Weft/Lua"
  static const std::string& luaResDir();  // persistent data directory + "/Android/Lua"
  static const std::string& zbsDir();     // luaResDir + "/mobdebug/"
};
