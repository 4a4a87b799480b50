// Texts on a headless 1280x720 frame of the first scene's shape (Canvas with its hit tester and the
// loading widgets with a full-screen picture, the event system, the camera), drawn by the player's renderer, each against its
// reference in the same run:
//  - 200 texts of 40 characters at five sizes, unchanged from frame to frame, against the same frame
//    with the texts' objects inactive; and the same 200 texts all changed every frame;
//  - 100,000 characters with tags in one text, changed every frame, against 100 texts of 1,000
//    characters each changed every frame (ten by ten rects that show about as many glyphs).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Ratio.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Image.h"
#include "platform/engine/RawImage.h"
#include "platform/engine/Text.h"
#include "platform/engine/Texture.h"
#include "platform/engine/UiEventSystem.h"
#include "platform/engine/UiHitTester.h"
#include "platform/render/FrameRenderer.h"

namespace {

struct Scene {
  Scene() {
    auto& loading = canvas.addChild("Loading");
    // The loading screen's picture, a full-screen one as games give it.
    auto picture = std::make_shared<engine::Texture>(1280, 720, engine::TextureFormat::RGB24, false);
    picture->apply();
    auto& raw = loading.addChild("Effect").addChild("RawImage").addComponent<engine::RawImage>();
    raw.setTexture(picture);
    raw.setScreenRect({0, 0, 1280, 720});
    auto& bg = loading.addChild("Bg");
    bg.addChild("Text").addComponent<engine::Text>().setText("初始化游戏");
    auto& bar = bg.addChild("Bar").addComponent<engine::Image>();
    bar.setScreenRect({128, 619, 1024, 18});
    bar.setFillAmount(0.5f);
    engine.createObject("EventSystem").addComponent<engine::UiEventSystem>();
    engine.createObject("Main Camera").addComponent<engine::Camera>();
    canvas.addComponent<engine::UiHitTester>();
  }
  engine::Text& text(const std::string& s, int size, engine::Rect rect) {
    auto& t = canvas.addChild("text").addComponent<engine::Text>();
    t.setText(s);
    t.setFontSize(size);
    t.setScreenRect(rect);
    texts.push_back(&t);
    return t;
  }
  void frames(benchmark::State& state, const std::function<void(int)>& change = {}) {
    for (int i = 0; i < 3; ++i) engine.runFrame();
    int n = 0;
    for (auto _ : state) {
      if (change) change(++n);
      engine.runFrame();
    }
  }
  engine::Engine engine{{.dataPath = "bench.apk", .persistentDataPath = "/tmp"}};
  render::FrameRenderer renderer{engine, {1280, 720, false, {}, true}};
  engine::SceneObject& canvas = engine.createObject("Canvas");
  std::vector<engine::Text*> texts;
};

const int sizes[] = {12, 16, 24, 32, 48};

// 200 texts of 40 characters, forty at each size, over the screen.
void twoHundred(Scene& scene) {
  for (int i = 0; i < 200; ++i) {
    int size = sizes[i % 5];
    std::string s = "Text " + std::to_string(i) + ": the quick brown fox jumps over";
    s.resize(40, '.');
    scene.text(s, size, {static_cast<float>((i / 25) * 160), static_cast<float>((i % 25) * 28), 160, 60});
  }
}

void BM_TwoHundredTexts(benchmark::State& state) {
  Scene scene;
  twoHundred(scene);
  scene.frames(state);
}

void BM_TwoHundredTextsChanging(benchmark::State& state) {
  Scene scene;
  twoHundred(scene);
  scene.frames(state, [&](int n) {
    for (engine::Text* t : scene.texts) {
      std::string s = t->text();
      s[0] = static_cast<char>('A' + n % 26);
      t->setText(s);
    }
  });
}

void BM_SameFrameWithoutTexts(benchmark::State& state) {
  Scene scene;
  twoHundred(scene);
  for (engine::Text* t : scene.texts) t->sceneObject().setActive(false);
  scene.frames(state);
}

std::string tagged(size_t length) {
  std::string s;
  while (s.size() < length) s += "<b>bold</b> words <color=#ffcc00>and colour</color> 中文字符 ";
  s.resize(length);
  return s;
}

void changeFirst(engine::Text& t, int n) {
  std::string s = t.text();
  s[0] = static_cast<char>('A' + n % 26);
  t.setText(s);
}

void BM_Layout100000(benchmark::State& state) {
  Scene scene;
  auto& t = scene.text("x" + tagged(99999), 12, {0, 0, 1280, 720});
  scene.frames(state, [&](int n) { changeFirst(t, n); });
}

void BM_Layout1000x100(benchmark::State& state) {
  Scene scene;
  for (int i = 0; i < 100; ++i)
    scene.text("x" + tagged(999), 12, {static_cast<float>(i % 10) * 128, static_cast<float>(i / 10) * 72, 128, 72});
  scene.frames(state, [&](int n) {
    for (engine::Text* t : scene.texts) changeFirst(*t, n);
  });
}

BENCHMARK(BM_TwoHundredTexts)->Unit(benchmark::kMicrosecond)->Repetitions(15);
BENCHMARK(BM_TwoHundredTextsChanging)->Unit(benchmark::kMicrosecond)->Repetitions(15);
BENCHMARK(BM_SameFrameWithoutTexts)->Unit(benchmark::kMicrosecond)->Repetitions(15);
BENCHMARK(BM_Layout100000)->Unit(benchmark::kMicrosecond)->Repetitions(15);
BENCHMARK(BM_Layout1000x100)->Unit(benchmark::kMicrosecond)->Repetitions(15);

}  // namespace

int main(int argc, char** argv) {
  return bench::runWithRatios(argc, argv,
                              {{"BM_TwoHundredTexts", "BM_SameFrameWithoutTexts"},
                               {"BM_TwoHundredTextsChanging", "BM_SameFrameWithoutTexts"},
                               {"BM_Layout100000", "BM_Layout1000x100"}});
}
