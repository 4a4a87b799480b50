/*
 * Builds the four script directory paths together and hands out references to the stored strings,
 * which stay valid until the program's static objects are destroyed.
 */
#include "boot/LuaConst.h"

#include "platform/engine/Engine.h"

namespace {

struct Paths {
  std::string luaDir, weftDir, luaResDir, zbsDir;
};

const Paths& paths() {
  // Runs once, on the first call of any getter. Without an engine at that moment the roots stay
  // empty for good, giving "/Lua" for luaDir.
  static const Paths p = [] {
    auto* e = engine::Engine::current();
    std::string data = e ? e->dataPath() : "";
    std::string persistent = e ? e->persistentDataPath() : "";
    Paths v;
    v.luaDir = data + "/Lua";
    v.weftDir = data + "/Weft/Lua";
    v.luaResDir = persistent + "/" + LuaConst::osDir + "/Lua";
    v.zbsDir = v.luaResDir + "/mobdebug/";
    return v;
  }();
  return p;
}

}  // namespace

const std::string& LuaConst::luaDir() { return paths().luaDir; }
const std::string& LuaConst::weftDir() { return paths().weftDir; }
const std::string& LuaConst::luaResDir() { return paths().luaResDir; }
const std::string& LuaConst::zbsDir() { return paths().zbsDir; }
