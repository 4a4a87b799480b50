// The game's place in a window of any size, down to none at all, and window points mapped back.
#include <gtest/gtest.h>

#include "platform/render/Letterbox.h"

namespace {

TEST(Letterbox, FitsWholeCentredAndMapsPointsBack) {
  struct Case {
    int outW, outH;
    float x, y, width, height;
    float windowX, windowY, gameX, gameY;  // a window pixel and where it lands in the game
  } cases[] = {
      {400, 300, 0, 0, 400, 300, 10, 20, 10, 20},       // the game's own size
      {800, 300, 200, 0, 400, 300, 400, 150, 200, 150},  // bars at the sides
      {400, 600, 0, 150, 400, 300, 200, 300, 200, 150},  // bars above and below
      {1600, 1200, 0, 0, 1600, 1200, 800, 600, 200, 150}, // a display of four times the pixels
      {100, 300, 0, 112.5f, 100, 75, 0, 0, 0, -450},    // a point in a bar lies outside the game
  };
  for (const auto& c : cases) {
    auto box = render::Letterbox::fit(400, 300, c.outW, c.outH);
    EXPECT_TRUE(box.visible());
    EXPECT_FLOAT_EQ(box.x, c.x) << c.outW << "x" << c.outH;
    EXPECT_FLOAT_EQ(box.y, c.y) << c.outW << "x" << c.outH;
    EXPECT_FLOAT_EQ(box.width, c.width) << c.outW << "x" << c.outH;
    EXPECT_FLOAT_EQ(box.height, c.height) << c.outW << "x" << c.outH;
    EXPECT_FLOAT_EQ(box.gameX(c.windowX), c.gameX) << c.outW << "x" << c.outH;
    EXPECT_FLOAT_EQ(box.gameY(c.windowY), c.gameY) << c.outW << "x" << c.outH;
  }
  // A 1x1 window still shows a (tiny) game; one without area shows none and maps to the origin.
  EXPECT_TRUE(render::Letterbox::fit(1280, 720, 1, 1).visible());
  EXPECT_GT(render::Letterbox::fit(1280, 720, 1, 1).width, 0);
  for (auto [w, h] : {std::pair{0, 0}, std::pair{0, 300}, std::pair{400, -1}}) {
    auto box = render::Letterbox::fit(400, 300, w, h);
    EXPECT_FALSE(box.visible());
    EXPECT_EQ(box.gameX(50), 0);
    EXPECT_EQ(box.gameY(50), 0);
  }
}

}  // namespace
