// RawGraphic's mesh through the engine's canvas rebuilds: what the canvas renderer holds is what
// is drawn.
#include <gtest/gtest.h>

#include "extras/RawGraphic.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Texture.h"

namespace {

using engine::Vector2;

// Fixture with an engine of its own, a 640 by 480 screen and one RawGraphic. Tests set the
// graphic's public fields, then compare them with the mesh its canvas renderer holds, which
// changes later than the fields do.
class RawGraphicTest : public testing::Test {
 protected:
  RawGraphicTest() { graphic_ = &engine_.createObject("Quad").addComponent<RawGraphic>(); }
  std::vector<Vector2> drawnUv() const { return graphic_->canvasRenderer().mesh()->uv; }
  void moveTo(float x, float y) { graphic_->setScreenRect({x, y, 100, 100}); }

  engine::Engine engine_{{.dataPath = "game.apk", .persistentDataPath = "/tmp", .screenWidth = 640, .screenHeight = 480}};
  RawGraphic* graphic_;
  // Matches the quad vertex by vertex: where the full picture has u = 1, as at vertex 1, this has
  // 0.5.
  const std::vector<Vector2> leftHalf{{0, 0}, {0.5f, 1}, {0.5f, 0}, {0, 1}};
};

TEST_F(RawGraphicTest, WakesWithItsQuadAndTakesNewCoordinatesAtThePreRenderRebuild) {
  ASSERT_TRUE(graphic_->mesh);
  const auto& drawn = graphic_->canvasRenderer().mesh();
  ASSERT_TRUE(drawn);
  // Both triangles share the diagonal from vertex 0 to vertex 1, texture corners (0, 0) and (1,
  // 1).
  EXPECT_EQ(drawn->triangles, (std::vector<int>{0, 1, 2, 1, 0, 3}));
  EXPECT_EQ(drawn->vertices[0].x, -0.5f);
  EXPECT_EQ(drawnUv()[1], (Vector2{1, 1}));
  // Without a texture of its own it draws the UI's shared white one, the same for every graphic.
  const auto white = graphic_->mainTexture();
  ASSERT_TRUE(white);
  EXPECT_EQ(white, engine_.createObject("Other").addComponent<RawGraphic>().mainTexture());
  EXPECT_EQ(white->pixels(), engine::ByteBuffer(size_t(white->width() * white->height() * 4), 255));
  auto own = std::make_shared<engine::Texture>(2, 2, engine::TextureFormat::RGB24, false);
  graphic_->texture = own;
  EXPECT_EQ(graphic_->mainTexture(), own);
  graphic_->texture = nullptr;
  EXPECT_EQ(graphic_->mainTexture(), white);

  graphic_->uv = {Vector2{0, 0}, Vector2{0.5f, 1}, Vector2{0.5f, 0}, Vector2{0, 1}};
  // A direct call in the wrong phase must leave the drawn mesh alone; setDirty() and a frame then
  // bring the coordinates in.
  graphic_->Rebuild(engine::CanvasUpdate::Layout);
  EXPECT_EQ(drawnUv()[1], (Vector2{1, 1})) << "only the pre-render phase applies them";
  graphic_->setDirty();
  engine_.runFrame();
  EXPECT_EQ(drawnUv(), leftHalf);

  // Vertices replaced after waking do not reach the drawn quad.
  graphic_->vertices[1] = {2, 2, 0};
  // Marked dirty again so that a rebuild really runs; x then stays 0.5 instead of becoming 2.
  graphic_->setDirty();
  engine_.runFrame();
  EXPECT_EQ(graphic_->canvasRenderer().mesh()->vertices[1].x, 0.5f);
}

TEST_F(RawGraphicTest, ACulledGraphicKeepsItsOldCoordinatesUntilItIsInView) {
  moveTo(100, 100);
  engine_.runFrame();
  moveTo(5000, 100);  // off the screen
  graphic_->uv = {Vector2{0, 0}, Vector2{0.5f, 1}, Vector2{0.5f, 0}, Vector2{0, 1}};
  graphic_->setDirty();
  engine_.runFrame();
  EXPECT_TRUE(graphic_->canvasRenderer().cull());
  EXPECT_EQ(drawnUv()[1], (Vector2{1, 1}));
  // No second setDirty() here: coming back into view must be enough to bring in the coordinates
  // set while culled.
  moveTo(100, 100);
  engine_.runFrame();
  EXPECT_FALSE(graphic_->canvasRenderer().cull());
  EXPECT_EQ(drawnUv(), leftHalf);
}

}  // namespace
