// A game switches the camera's grayscale effect through CommonInterface; the player's picture shows it.
#include <gtest/gtest.h>

#include "player/GameFixture.h"
#include "support/PictureFile.h"

using namespace testing_support;

TEST(CameraEffects, AScriptTurnsTheCameraGray) {
  // The run without the effect is the control: it shows that the picture reaches the screen in its
  // own colours, so the gray result comes from cameraGray alone.
  for (bool gray : {false, true}) {
    GameFixture g;
    g.assets["src/Lua/Main.lua"] = std::string(R"(
      function Main()
        local t = Engine.Texture.New(4, 4)
        for x = 0, 3 do for y = 0, 3 do t:SetPixel(x, y, Engine.Color.New(0.9, 0.2, 0.1, 1)) end end
        t:Apply()
        local picture = Engine.SceneObject.Find('Canvas/Loading/Effect/RawImage'):GetComponent(Engine.UI.RawImage)
        picture.texture, picture.color = t, Engine.Color.New(1, 1, 1, 1)
        picture.rect = Engine.Rect.New(0, 0, 64, 36)
        CommonInterface.cameraGray(Engine.Camera.main, )") + (gray ? "true" : "false") + R"()
      end
    )";
    std::string picture = (g.dir / "shot.png").string();
    RunResult r = g.run(g.pack(), "--frames 4 --size 64x36 --screenshot 3:" + shellQuote(picture));
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    RgbPicture shot = readRgbPicture(picture);
    ASSERT_FALSE(shot.pixels.empty()) << picture;
    // Column 32 of row 18 is the centre of the 64x36 picture, at byte (18 * 64 + 32) * 3 = 3552.
    const unsigned char* p = shot.pixels.data() + (18 * shot.width + 32) * 3;
    if (gray) {
      EXPECT_EQ(p[0], p[1]);
      EXPECT_EQ(p[1], p[2]);
      // The colour 0.9, 0.2, 0.1 becomes about 230, 51 and 26 of 255, and the weighted sum is 68.8
      // + 29.9 + 3.0, about 102.
      EXPECT_NEAR(p[0], 0.299 * 230 + 0.587 * 51 + 0.114 * 26, 4);
    } else {
      EXPECT_GT(p[0], 200);
      EXPECT_LT(p[1], 70);
    }
  }
}
