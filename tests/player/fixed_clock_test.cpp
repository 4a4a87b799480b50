// Time you can replay: with --fixed-clock the game's clock advances by one frame step a frame, so
// a slow frame changes nothing and two runs draw the same picture byte for byte.
#include <gtest/gtest.h>

#include "player/GameFixture.h"
#include "player/Picture.h"

namespace {

using testing_support::GameFixture;
using testing_support::Picture;

// A bar whose width follows the game's time, and a frame that takes 60 ms of wall clock.
const char* const growingBar = R"(
function Main()
  local bar = require("box")("Bar", 0, 0, 0, 20, 1, 1, 0)
  local b = bar.sceneObject:AddComponent(LuaBehaviour)
  b.component = {}
  b.onUpdate = function()
    local t = Engine.Time
    bar.rect = Engine.Rect.New(0, 0, t.time * 1000, 20)
    if t.frameCount == 3 then
      local until_ = os.clock() + 0.06
      while os.clock() < until_ do end
    end
    if t.frameCount == 10 then
      print(string.format("frame %d time %.6f delta %.6f real %.6f", t.frameCount, t.time, t.deltaTime,
                          t.realtimeSinceStartup))
    end
  end
end)";

TEST(FixedClock, AdvancesOneStepAFrameAndRepeatsThePicture) {
  GameFixture game;
  game.addBoxModule();
  game.assets["src/Lua/Main.lua"] = growingBar;
  std::string apk = game.pack();
  struct Case {
    const char* fps;
    const char* line;
    int barEnd;  // pixels: time at frame 10 in milliseconds
  } cases[] = {
      {"0", "I frame 10 time 0.150000 delta 0.016667 real 0.150000", 150},
      {"200", "I frame 10 time 0.045000 delta 0.005000 real 0.045000", 45},
  };
  for (const auto& c : cases) {
    std::string pictures[2];
    for (int i = 0; i < 2; ++i) {
      std::string shot = (game.dir.path() / ("clock" + std::to_string(i) + ".png")).string();
      auto r = game.run(apk, std::string("--fixed-clock --fps ") + c.fps + " --frames 10 --size 320x200 --screenshot 10:" + shot);
      ASSERT_EQ(r.status, 0) << r.out << r.err;
      EXPECT_NE(r.out.find(c.line), std::string::npos) << "--fps " << c.fps << "\n" << r.out;
      Picture p(shot);
      ASSERT_TRUE(p.loaded());
      EXPECT_TRUE(near(p.at(c.barEnd - 3, 10), {255, 255, 0})) << "--fps " << c.fps << ": " << text(p.at(c.barEnd - 3, 10));
      EXPECT_TRUE(near(p.at(c.barEnd + 3, 10), {0, 0, 0})) << "--fps " << c.fps << ": " << text(p.at(c.barEnd + 3, 10));
      pictures[i] = testing_support::readFile(shot);
    }
    EXPECT_FALSE(pictures[0].empty());
    EXPECT_TRUE(pictures[0] == pictures[1]) << "--fps " << c.fps << ": two runs drew different pictures";
  }
}

}  // namespace
