// The README's first game (examples/first), run as the README runs it: its title and square are on
// screen, a click on the square turns it yellow, and luacheck finds nothing in it.
#include <gtest/gtest.h>

#include "player/GameFixture.h"
#include "player/Picture.h"

using namespace testing_support;

TEST(FirstGame, DrawsItsSquareAndAnswersAClick) {
  TempDir dir;
  const std::string before = (dir / "before.png").string(), after = (dir / "after.png").string();
  RunResult r = GameFixture::player("run --dir " + shellQuote(sourceDir() + "/examples/first") + " --data " +
                                    shellQuote((dir / "data").string()) + " --frames 40 --screenshot 20:" +
                                    shellQuote(before) + " --pointer 25:press:640,360 --pointer 26:release --screenshot 35:" +
                                    shellQuote(after));
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("I square clicked"), std::string::npos) << r.out;
  Picture first(before), second(after);
  ASSERT_TRUE(first.loaded() && second.loaded());
  EXPECT_TRUE(near(first.at(640, 360), {51, 102, 255})) << text(first.at(640, 360));   // the blue square
  EXPECT_TRUE(near(second.at(640, 360), {255, 217, 0})) << text(second.at(640, 360));  // clicked: yellow
  // Bright pixels: the title is drawn, the loading text above the counter is gone.
  auto bright = [&](int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int x = x0; x < x1; ++x)
      for (int y = y0; y < y1; ++y) n += first.at(x, y).r > 200;
    return n;
  };
  EXPECT_GT(bright(400, 50, 880, 110), 200);
  EXPECT_EQ(bright(560, 580, 720, 608), 0);

  TempDir check;
  ASSERT_EQ(GameFixture::player("api --luacheck " + shellQuote((check / "luacheckrc").string())).status, 0);
  int status = -1;
  std::string out = capture("luacheck --no-color --config " + shellQuote((check / "luacheckrc").string()) + " " +
                                shellQuote(sourceDir() + "/examples/first"),
                            &status);
  EXPECT_EQ(status, 0) << out;
}
