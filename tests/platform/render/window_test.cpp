// The window path under a virtual X display (Xvfb): the window opens under the game's name and
// draws, a click reaches the game's UI handlers as pointer input, keys reach Engine.Input, a resize
// letterboxes the game (clicks mapped back), and closing the window (or destroying it
// from outside) ends the run like a quit.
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
                       " game click:200,150 close; poked=$?; wait $!; echo \"status $? poke $poked\"";
  int status = -1;
  std::string result = testing_support::capture("timeout 60 xvfb-run -a sh -c " + shellQuote(script), &status);
  std::string log = testing_support::readFile(game.dir.path() / "out");
  EXPECT_NE(result.find("status 0 poke 0"), std::string::npos) << result << log;
  EXPECT_NE(log.find("I window 400x300"), std::string::npos) << log;
  EXPECT_NE(log.find("I ui down 200,150"), std::string::npos) << log;
  EXPECT_NE(log.find("I quit"), std::string::npos) << log;
  EXPECT_TRUE(std::filesystem::exists(shot)) << "the window drew frames";
}

TEST(Window, WithoutADisplayTheRunCannotStart) {
  GameFixture game;
  game.assets["src/Lua/Main.lua"] = "function Main() print('started') end";
  std::string player = shellQuote(testing_support::binaryDir() + "/luahost");
  int status = -1;
  std::string result = testing_support::capture(
      "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " + player + " run --package " + shellQuote(game.pack()) +
          " --data " + shellQuote(game.dataDir()) + " --window --frames 3 2>&1",
      &status);
  EXPECT_EQ(status, 1) << result;
  EXPECT_NE(result.find("luahost: cannot open a window: no display could be reached"), std::string::npos) << result;
  EXPECT_EQ(result.find("I started"), std::string::npos) << result;
}

// Runs the player on the game in a window under Xvfb (24 bits deep) while xpoke takes its steps on
// the window titled `title`; returns xpoke's output and the statuses, and the log in *log.
std::string runWindowed(GameFixture& game, const std::string& args, const std::string& title,
                        const std::string& steps, std::string* log) {
  std::string player = shellQuote(testing_support::binaryDir() + "/luahost");
  std::string poke = shellQuote(testing_support::binaryDir() + "/tests/xpoke");
  std::string out = shellQuote((game.dir.path() / "out").string());
  std::string script = "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" " + player + " run --package " +
                       shellQuote(game.pack()) + " --data " + shellQuote(game.dataDir()) + " --window " + args +
                       " > " + out + " 2>&1 & " +
                       "i=0; until grep -q 'I ready' " + out + " || [ $i -ge 400 ]; do sleep 0.1; i=$((i+1)); done; " +
                       poke + " " + shellQuote(title) + " " + steps + "; poked=$?; wait $!; echo \"status $? poke $poked\"";
  std::string result = testing_support::capture(
      "timeout 90 xvfb-run -a -s '-screen 0 1024x768x24' sh -c " + shellQuote(script) + " 2>&1");
  *log = testing_support::readFile(game.dir.path() / "out");
  return result;
}

TEST(Window, TakesKeysAndFitsTheGameIntoAResizedWindow) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  GameFixture game;
  game.addBoxModule();
  game.assets["src/Lua/Main.lua"] = R"(
local box = require "box"
function Main()
  local field = box("Field", 0, 0, 400, 300, 0, 1, 0)
  box("Corner", 0, 0, 40, 30, 1, 0, 0)
  Eventer.add(field, 2, function(d) print("ui down " .. d.position.x .. "," .. d.position.y) end)
  local b = Engine.SceneObject.New("keys"):AddComponent(LuaBehaviour)
  b.component = {}
  b.onUpdate = function()
    for _, k in ipairs({"a", "escape", "f11"}) do
      if Engine.Input.GetKeyDown(k) then print("key down " .. k) end
      if Engine.Input.GetKeyUp(k) then print("key up " .. k) end
    end
    if Engine.Input.inputString ~= "" then print("typed " .. Engine.Input.inputString) end
  end
  print("ready")
end)";
  std::string log;
  // 400x300 in 800x300: scaled by 1, bars of 200 on each side; in 400x600: by 1, bars of 150 above
  // and below; in 800x600 by 2; then in 1x1 and back.
  std::string result = runWindowed(game, "--size 400x300", "game",
                                   "key:a key:Escape pixel:10,10 pixel:200,150 resize:800,300 pixel:100,150 "
                                   "pixel:210,10 pixel:400,150 click:400,150 resize:400,600 pixel:200,100 "
                                   "pixel:10,160 click:200,300 resize:800,600 pixel:79,10 pixel:80,10 resize:1,1 wait:300 resize:400,300 key:F11 wait:300 "
                                   "key:F11 wait:300 close",
                                   &log);
  EXPECT_NE(result.find("status 0 poke 0"), std::string::npos) << result << log;
  for (const char* line : {"pixel 10,10 255 0 0", "pixel 200,150 0 255 0", "pixel 100,150 0 0 0", "pixel 210,10 255 0 0",
                           "pixel 400,150 0 255 0", "pixel 200,100 0 0 0", "pixel 10,160 255 0 0",
                           // scaled by 2 and drawn at that size: the corner's edge stays sharp
                           "pixel 79,10 255 0 0", "pixel 80,10 0 255 0"})
    EXPECT_NE(result.find(line), std::string::npos) << line << "\n" << result;
  for (const char* line : {"I key down a", "I typed a", "I key up a", "I key down escape", "I key up escape",
                           "I ui down 200,150", "I ui down 200,150", "I key down f11"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  EXPECT_NE(log.find("I ui down 200,150\nI ui down 200,150\n"), std::string::npos) << "both clicks: " << log;
  // At the game's size frames go straight into the window, resized through a frame scaled to fit,
  // and straight again once the window has the game's size back.
  size_t at = 0;
  for (const char* line : {"D [luahost] window at the game's size: frames drawn straight into it",
                           "D [luahost] window 800x300: the game's frame is scaled to fit",
                           "D [luahost] window at the game's size: frames drawn straight into it"}) {
    size_t hit = log.find(line, at);
    ASSERT_NE(hit, std::string::npos) << "missing, or out of order: " << line << "\n" << log;
    at = hit + 1;
  }
}

// Another X client destroying the window: the run quits as on a close, not by Xlib's error exit.
TEST(Window, DestroyedFromOutsideEndsLikeAClose) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  GameFixture game;
  game.assets["src/Lua/Main.lua"] = "function Main() print('ready') end\nfunction OnQuit() print('quit') end";
  std::string log;
  std::string result = runWindowed(game, "--size 400x300", "game", "destroy", &log);
  EXPECT_NE(result.find("status 0 poke 0"), std::string::npos) << result << log;
  EXPECT_NE(log.find("I quit"), std::string::npos) << log;
  EXPECT_EQ(log.find("X Error"), std::string::npos) << log;
}

// --title names the window. A full screen needs a window manager, which Xvfb alone does not have:
// --fullscreen must still open the window and draw the game.
TEST(Window, TitleAndFullScreen) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  GameFixture game;
  game.addBoxModule();
  game.assets["src/Lua/Main.lua"] = R"(
function Main()
  require("box")("Field", 0, 0, 400, 300, 0, 0, 1)
  print("ready")
end)";
  std::string log;
  std::string result = runWindowed(game, "--size 400x300 --fullscreen --title 'My Game'", "My Game",
                                   "pixel:200,150 close", &log);
  EXPECT_NE(result.find("status 0 poke 0"), std::string::npos) << result << log;
  EXPECT_NE(result.find("pixel 200,150 0 0 255"), std::string::npos) << result;
}

}  // namespace
