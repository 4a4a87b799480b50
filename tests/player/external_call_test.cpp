// --external FRAME:JSON calls the scripts' onExternalInterface at the start of that frame, the way
// the device's outside caller does; a game without the function is left alone.
#include <gtest/gtest.h>

#include "player/GameFixture.h"

namespace {

using testing_support::GameFixture;
using testing_support::shellQuote;

TEST(ExternalCall, ReachesTheScriptsAtTheStartOfItsFrame) {
  GameFixture game;
  game.assets["src/Lua/Main.lua"] = R"(
function Main()
  local b = Engine.SceneObject.New("ticker"):AddComponent(LuaBehaviour)
  b.component = {}
  b.onUpdate = function() print("update " .. Engine.Time.frameCount) end
end
function onExternalInterface(json) print("external at frame " .. Engine.Time.frameCount .. ": " .. json) end)";
  std::string apk = game.pack();
  // The first payload has a colon of its own ("a:b") and must arrive uncut, so only the colon
  // after the frame number separates. Two calls share frame 3 and are expected in the order given;
  // "second" shows that the text need not be JSON.
  auto r = game.run(apk, "--frames 4 --external " + shellQuote("3:{\"pay\":\"ok\",\"t\":\"a:b\"}") +
                             " --external 3:second --external 9:late");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // Each search starts just past the previous hit, so the loop checks order as well as presence:
  // both calls land after update 2 and before update 3.
  size_t at = 0;
  for (const char* line : {"I update 2\n", "I external at frame 3: {\"pay\":\"ok\",\"t\":\"a:b\"}\n",
                           "I external at frame 3: second\n", "I update 3\n"}) {
    size_t hit = r.out.find(line, at);
    ASSERT_NE(hit, std::string::npos) << "missing, or out of order: " << line << r.out;
    at = hit + 1;
  }
  // Frame 9 lies beyond --frames 4; the call is reported on standard error while the status stays
  // 0.
  EXPECT_NE(r.err.find("external call of frame 9 not made: the game ended after frame 4"), std::string::npos) << r.err;

  // Frame zero, a word, no frame at all and a negative frame.
  for (const char* bad : {"0:{}", "x:{}", "{}", "-2:{}"}) {
    auto b = game.run(apk, std::string("--frames 1 --external ") + shellQuote(bad));
    EXPECT_EQ(b.status, 2) << bad;
    EXPECT_NE(b.err.find("invalid value for --external"), std::string::npos) << b.err;
  }
}

TEST(ExternalCall, AGameWithoutTheFunctionRunsOn) {
  GameFixture game;
  game.assets["src/Lua/Main.lua"] = "function Main() end";
  auto r = game.run(game.pack(), "--frames 3 --external 2:{}");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // A script error inside a frame can leave the status at 0 without --strict, so the log is
  // searched too.
  EXPECT_EQ(r.out.find("\nE "), std::string::npos) << r.out;
}

}  // namespace
