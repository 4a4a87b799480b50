// Broken games run through the player: the exit status, the first error line with the script's file
// and line, and the traceback.
#include <gtest/gtest.h>

#include "player/GameFixture.h"

using namespace testing_support;

namespace {

// The first log line at error level, or "".
std::string firstError(const std::string& log) {
  size_t at = log.rfind("E ", 0) == 0 ? 0 : log.find("\nE ");
  if (at == std::string::npos) return "";
  if (log[at] == '\n') ++at;
  return log.substr(at, log.find('\n', at) - at);
}

const char* tickingMain = R"(local n = 0
function Main()
  local b = Engine.SceneObject.New("ticker"):AddComponent(LuaBehaviour)
  b.component = {}
  b.onUpdate = function(t)
    n = n + 1
    if n == 3 then Engine.Application.Quit() end
    error("tick " .. n)
  end
end
)";

}  // namespace

TEST(FailingRuns, EndWithTheirStatusTheErrorsPositionAndItsTraceback) {
  struct Case {
    const char* name;
    const char* main;  // src/Lua/Main.lua, none when null
    const char* args;
    int status;
    const char* error;  // the start of the first error line, after "E "
    bool traceback;
  };
  const Case cases[] = {
      {"syntax error", "function Main()\n  print('x'\nend\n", "", 3, "src/Lua/Main.lua:3: ')' expected", false},
      {"no Main.lua", nullptr, "", 3, "cannot open Main: No such file or directory", false},
      {"no Main", "function main() end\n", "", 3, "[ScriptHost] the start script defines no global function Main", false},
      {"Main raises", "function Main()\n  error('boom')\nend\n", "", 3, "src/Lua/Main.lua:2: boom", true},
      // Unpacked into the data directory, the chunk keeps the name it has in the game.
      {"Main raises, archive mode", "function Main()\n  error('boom')\nend\n", "--has-zip", 3,
       "src/Lua/Main.lua:2: boom", true},
      {"onUpdate raises", tickingMain, "", 0, "[LuaBehaviour] onUpdate: src/Lua/Main.lua:8: tick 1", true},
      {"onUpdate raises, strict", tickingMain, "--strict", 3, "[LuaBehaviour] onUpdate: src/Lua/Main.lua:8: tick 1", true},
      {"syntax error, kept running", "function Main(\n", "--keep-running --frames 5", 0, "src/Lua/Main.lua:2:", false},
  };
  for (const Case& c : cases) {
    GameFixture g;
    g.assets["cfg"] = "v";
    const bool archive = std::string(c.args).find("--has-zip") != std::string::npos;
    if (archive) g.lua["cfg"] = "v";
    if (c.main) (archive ? g.lua : g.assets)["src/Lua/Main.lua"] = c.main;
    RunResult r = g.run(g.pack(), std::string(c.args) + " --frames 100");
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.out << r.err;
    EXPECT_EQ(firstError(r.out).rfind(std::string("E ") + c.error, 0), 0u) << c.name << "\n" << r.out;
    EXPECT_EQ(r.out.find("stack traceback:") != std::string::npos, c.traceback) << c.name << "\n" << r.out;
    if (c.status == 3) {
      EXPECT_NE(r.err.find("(exit status 3)"), std::string::npos) << c.name << "\n" << r.err;
    }
  }
}

TEST(FailingRuns, StrictEndsAtTheFirstErrorAndAGameThatRunsWarnsOfNothingItLeftOut) {
  GameFixture g;
  g.assets["cfg"] = "v";
  g.assets["src/Lua/Main.lua"] = tickingMain;
  RunResult strict = g.run(g.pack(), "--strict");
  EXPECT_EQ(strict.status, 3);
  EXPECT_EQ(strict.out.find("tick 2"), std::string::npos) << strict.out;
  RunResult lenient = g.run(g.pack());
  EXPECT_EQ(lenient.status, 0);
  EXPECT_NE(lenient.out.find("tick 3"), std::string::npos) << lenient.out;
  // OnSceneLoaded, OnQuit and bind are optional.
  EXPECT_EQ(lenient.out.find("\nW "), std::string::npos) << lenient.out;
}
