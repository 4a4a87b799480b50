// Package-mode boot to "Main" that requireLines 2,000 modules, against plain LuaJIT requiring the same
// files through package.path from a directory.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <filesystem>

#include "boot/LuaFileUtils.h"
#include "boot/Main.h"
#include "platform/android/Activity.h"
#include "platform/engine/Engine.h"
#include "Ratio.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

// Writes the same Lua modules and start script twice, under assets/ for a zipped package and under
// plain/ as loose files, then times a whole start from each. The fixture is built by whichever
// benchmark runs first, before its timed loop. Each iteration sets up a new engine or Lua state
// and takes it down again, and both ends are part of the time.
constexpr int Modules = 2000;

struct Fixture {
  // Must stay the first member: package and plainDir are initialised from it, in order of
  // declaration.
  TempDir dir;
  std::string package = (dir / "game.apk").string();
  std::string plainDir = (dir / "plain").string();
  Fixture() {
    std::string requireLines;
    for (int i = 0; i < Modules; ++i) {
      std::string name = "m" + std::to_string(i);
      std::string body = "local M = {}\nfunction M.value() return " + std::to_string(i) +
                         " end\nM.name = '" + name + "'\nreturn M\n";
      writeFile(dir / ("assets/src/Lua/mods/" + name + ".lua"), body);
      writeFile(dir / ("plain/mods/" + name + ".lua"), body);
      // For i = 7 this adds require 'mods.m7', which the package.path search turns into
      // mods/m7.lua under plain/.
      requireLines += "require 'mods." + name + "'\n";
    }
    std::string mainScript = requireLines + "function Main() end\n";
    writeFile(dir / "assets/src/Lua/Main.lua", mainScript);
    writeFile(dir / "plain/Main.lua", mainScript);
    writeFile(dir / "assets/cfg", "v");
    // Zipping from inside dir makes the entry names start with assets/. This has to follow the
    // last writeFile, or the package would lack that file.
    if (run("cd " + shellQuote(dir.str()) + " && zip -qr game.apk assets") != 0) throw std::runtime_error("zip failed");
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_PackageModeBoot(benchmark::State& state) {
  Fixture& f = fixture();
  android::Activity::setPackageResourcePath(f.package);
  for (auto _ : state) {
    TempDir data;
    {
      engine::Engine e({.dataPath = f.package, .persistentDataPath = data.str()});
      e.createObject("Main").addComponent<Main>();
      e.runFrame();  // Main starts, the runtime runs the scripts' Main
      e.shutdown();
    }
  }
}

void BM_PlainLuaJitRequire(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    // A new state has none of the modules in package.loaded, so each require loads its file again.
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_getglobal(L, "package");
    lua_pushstring(L, (f.plainDir + "/?.lua").c_str());
    lua_setfield(L, -2, "path");
    lua_pop(L, 1);
    // Runs the chunk, which requires the modules and defines Main but does not call it; that
    // function is empty.
    if (luaL_dofile(L, (f.plainDir + "/Main.lua").c_str()) != 0) state.SkipWithError(lua_tostring(L, -1));
    lua_close(L);
  }
}

}  // namespace

BENCHMARK(BM_PackageModeBoot)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_PlainLuaJitRequire)->Unit(benchmark::kMillisecond)->Repetitions(5);

int main(int argc, char** argv) { return bench::runWithRatios(argc, argv, {{"BM_PackageModeBoot", "BM_PlainLuaJitRequire"}}); }
