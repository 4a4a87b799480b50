// A script error during the run, through the player: the panel over the game in a picture until a
// frame passes without errors, and the log keeping one line of an error repeated every frame.
#include <gtest/gtest.h>

#include <regex>

#include "player/GameFixture.h"
#include "player/Picture.h"

using namespace testing_support;

namespace {

// Raises in onUpdate on frames 1..until, through a local function so the traceback has lines.
std::string failingMain(int until) {
  return R"(local function hero() local t = nil; return t.x end
local n = 0
function Main()
  local b = Engine.SceneObject.New("hero"):AddComponent(LuaBehaviour)
  b.component = {}
  b.onUpdate = function() n = n + 1; if n <= )" +
         std::to_string(until) + R"( then hero() end end
end
)";
}

bool panelRed(Rgb c) { return c.r > 70 && c.g < 40 && c.b < 40; }

}  // namespace

TEST(ErrorPanel, ShowsOverTheGameUntilAFrameWithoutErrors) {
  GameFixture g;
  g.assets["cfg"] = "v";
  g.assets["src/Lua/Main.lua"] = failingMain(20);
  const std::string during = (g.dir.path() / "during.png").string(), after = (g.dir.path() / "after.png").string();
  RunResult r = g.run(g.pack(), "--fps 0 --frames 40 --size 320x240 --screenshot 10:" + during + " --screenshot 30:" + after);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  Picture shown(during), gone(after);
  ASSERT_TRUE(shown.loaded() && gone.loaded());
  // The band along the bottom, and the scene above it untouched.
  EXPECT_TRUE(panelRed(shown.at(2, 237))) << text(shown.at(2, 237));
  EXPECT_TRUE(panelRed(shown.at(318, shown.height() - 60))) << text(shown.at(318, 180));
  EXPECT_FALSE(panelRed(shown.at(2, 10))) << text(shown.at(2, 10));
  EXPECT_FALSE(panelRed(gone.at(2, 237))) << text(gone.at(2, 237));
  // Its text: some light pixels in the band's first line.
  int light = 0;
  for (int x = 0; x < 320; ++x)
    for (int y = shown.height() - 60; y < shown.height() - 40; ++y) light += shown.at(x, y).g > 150;
  EXPECT_GT(light, 20);
}

TEST(ErrorPanel, ARepeatedErrorIsLoggedOnceThenWithItsCount) {
  GameFixture g;
  g.assets["cfg"] = "v";
  g.assets["src/Lua/Main.lua"] = failingMain(100);
  RunResult r = g.run(g.pack(), "--fps 0 --frames 120");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string error = "E [LuaBehaviour] onUpdate: src/Lua/Main.lua:1: attempt to index local 't' (a nil value)";
  size_t full = 0, counted = 0, lines = 0;
  std::regex repeated(" \\(repeated ([0-9]+) times?\\)$");
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(error, 0) != 0) continue;
    std::smatch m;
    if (std::regex_search(line, m, repeated)) {
      counted += std::stoul(m[1]);
      ++lines;
    } else {
      ++full;
    }
  }
  EXPECT_EQ(full, 1u) << r.out;
  EXPECT_EQ(counted, 99u) << r.out;  // none lost, none counted twice
  EXPECT_GE(lines, 1u);
  EXPECT_LT(lines, 10u);
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n') < 200, true) << r.out;
}
