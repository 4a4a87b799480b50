// The small visual behaviours through the real renderer: the old-film effect and the grayscale
// effect on the camera's picture (headless screenshots read back), what the film effect writes to
// its material, and the dissolve that BurnToFadeOut drives.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "extras/BurnToFadeOut.h"
#include "extras/OldFilmEffect.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GrayscaleEffect.h"
#include "platform/engine/Image.h"
#include "platform/engine/RawImage.h"
#include "platform/engine/Texture.h"
#include "platform/render/FrameRenderer.h"
#include "support/PictureFile.h"
#include "support/TestSupport.h"

namespace {

using Rgb = std::array<int, 3>;

// A picture written by the renderer, read back.
struct Picture {
  explicit Picture(const std::filesystem::path& file) {
    testing_support::RgbPicture rgb = testing_support::readRgbPicture(file.string());
    w = rgb.width;
    h = rgb.height;
    pixels = std::move(rgb.pixels);
  }
  Rgb at(int x, int y) const {
    const unsigned char* p = pixels.data() + (size_t(y) * size_t(w) + size_t(x)) * 3;
    return {p[0], p[1], p[2]};
  }
  int w = 0, h = 0;
  std::vector<unsigned char> pixels;
};

// A colourful picture: red to the right, green downwards, blue constant.
std::shared_ptr<engine::Texture> gradient(int w, int h) {
  auto t = std::make_shared<engine::Texture>(w, h, engine::TextureFormat::RGBA32, false);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) t->setPixel(x, y, {float(x) / float(w - 1), float(h - 1 - y) / float(h - 1), 0.6f, 1});
  t->apply();
  return t;
}

class VisualEffectsTest : public ::testing::Test {
 protected:
  static constexpr int W = 320, H = 180;

  void SetUp() override {
    auto& screen = engine_.createObject("Canvas").addChild("Picture").addComponent<engine::RawImage>();
    screen.setTexture(gradient(W, H));
    screen.setScreenRect({0, 0, W, H});
    screen.setColor({1, 1, 1, 1});
    camera_ = &engine_.createObject("Main Camera").addComponent<engine::Camera>();
  }
  // Runs one frame with a picture of it and reads it back.
  Picture shoot(const std::string& name) {
    auto file = dir_ / (name + ".png");
    render::FrameRenderer renderer(engine_, {W, H, false, {{engine_.time().frameCount() + 1, file.string()}}});
    engine_.runFrame();
    EXPECT_TRUE(renderer.errors().empty());
    // LUAHOST_KEEP_PICTURES=DIR keeps the pictures for a look.
    if (const char* keep = std::getenv("LUAHOST_KEEP_PICTURES"))
      std::filesystem::copy_file(file, std::filesystem::path(keep) / (name + ".png"),
                                 std::filesystem::copy_options::overwrite_existing);
    return Picture(file);
  }
  OldFilmEffect& film() {
    auto& f = camera_->sceneObject().addComponent<OldFilmEffect>();
    f.oldFilmShader = engine::Shader::Find(engine::Shader::OLD_FILM);
    return f;
  }

  testing_support::TempDir dir_;
  engine::Engine engine_{{.dataPath = "game.apk", .persistentDataPath = dir_.str()}};
  engine::Camera* camera_ = nullptr;
};

bool near(const Rgb& a, const Rgb& b, int tolerance = 6) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(a[size_t(i)] - b[size_t(i)]) > tolerance) return false;
  return true;
}

TEST_F(VisualEffectsTest, OldFilmTonesAndDarkensTheCameraPictureAndOffLeavesItAlone) {
  Picture plain = shoot("film-off");
  ASSERT_EQ(plain.w, W);
  EXPECT_TRUE(near(plain.at(W - 2, H / 2), {255, 128, 153}, 12));  // red right, green halfway, blue 0.6
  EXPECT_TRUE(near(plain.at(1, H / 2), {0, 128, 153}, 12));

  OldFilmEffect& f = film();
  f.sepiaColor = {1.0f, 0.8f, 0.55f, 1};
  Picture on = shoot("film-on");
  Rgb centre = on.at(W / 2, H / 2), corner = on.at(4, 4);
  EXPECT_GT(centre[0], centre[1]);  // sepia: red over green over blue
  EXPECT_GT(centre[1], centre[2]);
  EXPECT_LT(corner[0] + corner[1] + corner[2], (centre[0] + centre[1] + centre[2]) / 2);  // the vignette
  // Scratches brighten thin lines, dust darkens specks.
  auto lines = std::make_shared<engine::Texture>(64, 4, engine::TextureFormat::RGBA32, false);
  for (int x = 0; x < 64; ++x)
    for (int y = 0; y < 4; ++y) lines->setPixel(x, y, x % 16 == 3 ? engine::Color{0.6f, 0.6f, 0.6f, 1} : engine::Color{0, 0, 0, 1});
  lines->apply();
  auto specks = std::make_shared<engine::Texture>(32, 32, engine::TextureFormat::RGBA32, false);
  for (int x = 0; x < 32; ++x)
    for (int y = 0; y < 32; ++y) specks->setPixel(x, y, (x * 7 + y * 13) % 29 == 0 ? engine::Color{0, 0, 0, 1} : engine::Color{1, 1, 1, 1});
  specks->apply();
  f.scratchesTexture = lines;
  f.dustTexture = specks;
  Picture worn = shoot("film-worn");
  int brighter = 0, darker = 0;
  for (int y = H / 4; y < 3 * H / 4; ++y)
    for (int x = W / 4; x < 3 * W / 4; ++x) {
      int before = on.at(x, y)[0], after = worn.at(x, y)[0];
      brighter += after > before + 40;
      darker += after < before - 40;
    }
  EXPECT_GT(brighter, 0);
  EXPECT_GT(darker, 0);
  f.scratchesTexture = nullptr;
  f.dustTexture = nullptr;

  // The amount mixes back to the source.
  f.OldFilmEffectAmount = 0;
  EXPECT_TRUE(near(shoot("film-none").at(W / 2, H / 2), plain.at(W / 2, H / 2)));

  // Disabled, the camera picture passes unchanged, and its material is gone.
  f.setEnabled(false);
  EXPECT_EQ(f.curMaterial, nullptr);
  EXPECT_TRUE(near(shoot("film-disabled").at(W / 2, H / 2), plain.at(W / 2, H / 2)));
}

TEST_F(VisualEffectsTest, GrayscaleCameraShowsLumaOnly) {
  camera_->sceneObject().addComponent<engine::GrayscaleEffect>();
  Picture gray = shoot("gray");
  for (auto [x, y] : {std::pair{W - 2, H / 2}, {W / 2, 2}, {10, H - 3}}) {
    Rgb p = gray.at(x, y);
    EXPECT_EQ(p[0], p[1]);
    EXPECT_EQ(p[1], p[2]);
  }
  // The luma of the source: red with blue at the top right, green with blue at the bottom left.
  EXPECT_NEAR(gray.at(W - 2, 2)[0], 0.299 * 255 + 0.114 * 153, 4);
  EXPECT_NEAR(gray.at(1, H - 2)[0], 0.587 * 255 + 0.114 * 153, 4);
}

TEST_F(VisualEffectsTest, FilmWritesItsPropertiesAndTheRandomValueOnlyWithDust) {
  OldFilmEffect& f = film();
  engine_.runFrame();
  shoot("props");
  ASSERT_TRUE(f.curMaterial);
  const engine::Material& m = *f.curMaterial;
  EXPECT_TRUE(m.hidden);
  EXPECT_EQ(m.getFloat("_Contrast"), 3.0f);
  EXPECT_EQ(m.getFloat("_scale"), 0.8f);
  EXPECT_FALSE(m.has("_RandomValue"));
  EXPECT_FALSE(m.has("_ScratchesXSpeed"));
  f.dustTexture = gradient(8, 8);
  shoot("dust");
  EXPECT_TRUE(m.has("_RandomValue"));
  EXPECT_GE(*m.getFloat("_RandomValue"), -1.0f);
  EXPECT_LE(*m.getFloat("_RandomValue"), 1.0f);

  // No shader: disabled at start, the picture unchanged.
  auto& bare = engine_.createObject("Other Camera").addComponent<OldFilmEffect>();
  engine_.runFrame();
  EXPECT_FALSE(bare.enabled());
}

TEST_F(VisualEffectsTest, BurnToFadeOutWritesTheCutoffOnChangesAndTheDissolveEatsTheImage) {
  auto& object = engine_.createObject("Burn");
  auto& image = object.addComponent<engine::Image>();
  image.setTexture(gradient(64, 64));
  image.setScreenRect({100, 50, 64, 64});
  image.setColor({1, 1, 1, 1});
  auto material = std::make_shared<engine::Material>(engine::Shader::Find(engine::Shader::DISSOLVE));
  image.setMaterial(material);
  auto& burn = object.addComponent<BurnToFadeOut>();
  EXPECT_EQ(burn.material, material);
  for (int i = 0; i < 3; ++i) engine_.runFrame();
  EXPECT_EQ(material->writes("_Cutoff"), 1u);
  EXPECT_EQ(material->getFloat("_Cutoff"), 0.0f);
  Picture whole = shoot("burn-0");

  burn.alphaCutoff = 0.5f;
  Picture half = shoot("burn-50");
  EXPECT_EQ(material->writes("_Cutoff"), 2u);
  int changed = 0, total = 0;
  for (int y = 52; y < 112; ++y)
    for (int x = 102; x < 162; ++x, ++total) changed += !near(whole.at(x, y), half.at(x, y), 2);
  // About half of the image's pixels show what is behind them now.
  EXPECT_GT(changed, total * 3 / 10);
  EXPECT_LT(changed, total * 7 / 10);

  // A cut-off that stays -1 is never written.
  auto& other = engine_.createObject("Still");
  other.addComponent<engine::Image>().setMaterial(std::make_shared<engine::Material>(nullptr));
  auto& still = other.addComponent<BurnToFadeOut>();
  still.alphaCutoff = -1.0f;
  engine_.runFrame();
  EXPECT_EQ(still.material->writes("_Cutoff"), 0u);
}

}  // namespace
