// The window path under a virtual X display (Xvfb): the window opens and draws, a click reaches the
// game's UI handlers as pointer input, and closing the window ends the run like a quit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "player/GameFixture.h"

namespace {

using testing_support::GameFixture;
using testing_support::shellQuote;

TEST(Window, OpensTakesAClickAndEndsOnClose) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  GameFixture game;
  game.assets["src/Lua/Main.lua"] = R"(
function Main()
  local top = Engine.SceneObject.Find("Canvas/Loading/Effect/RawImage"):GetComponent(Engine.Component)
  Eventer.add(top, 2, function(d) print("ui down " .. d.position.x .. "," .. d.position.y) end)
  print("window " .. Engine.Screen.width .. "x" .. Engine.Screen.height)
end
function OnQuit() print("quit") end)";
  std::string apk = game.pack();
  std::string player = shellQuote(testing_support::binaryDir() + "/luahost");
  std::string poke = shellQuote(testing_support::binaryDir() + "/tests/xpoke");
  std::string shot = (game.dir.path() / "window.png").string();
  std::string out = shellQuote((game.dir.path() / "out").string());
  // The display's own libraries (D-Bus, the X driver SDL loads and unloads again) keep allocations
  // that a leak checker reports as the player's; under the sanitizers the windowed player runs
  // without it. Every other check stays on.
  std::string script = "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" " + player + " run --package " + shellQuote(apk) + " --data " + shellQuote(game.dataDir()) +
                       " --window --size 400x300 --screenshot 5:" + shellQuote(shot) + " > " +
                       out + " 2>&1 & " +
                       // Poke only once Main has run: a slow (sanitizer) build may still be booting when
                       // the window appears.
                       "i=0; until grep -q 'I window' " + out + " || [ $i -ge 400 ]; do sleep 0.1; i=$((i+1)); done; " + poke +
                       " luahost click:200,150 close; poked=$?; wait $!; echo \"status $? poke $poked\"";
  int status = -1;
  std::string result = testing_support::capture("timeout 60 xvfb-run -a sh -c " + shellQuote(script), &status);
  std::string log = testing_support::readFile(game.dir.path() / "out");
  EXPECT_NE(result.find("status 0 poke 0"), std::string::npos) << result << log;
  EXPECT_NE(log.find("I window 400x300"), std::string::npos) << log;
  EXPECT_NE(log.find("I ui down 200,150"), std::string::npos) << log;
  EXPECT_NE(log.find("I quit"), std::string::npos) << log;
  EXPECT_TRUE(std::filesystem::exists(shot)) << "the window drew frames";
}

}  // namespace
