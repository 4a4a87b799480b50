// The screen's costs, each against its reference in the same run:
//  - the console's GUI pass (one frame of the expanded console) with 100,000 captured entries,
//    against the same pass with 100;
//  - capturing 1,000,000 log messages, against appending the same strings to a vector;
//  - a headless 1280x720 frame of the loading screen with the collapsed console, against one
//    full-screen texture copy on the same SDL renderer.
#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "Ratio.h"
#include "console/DebuggerX.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Image.h"
#include "platform/engine/RawImage.h"
#include "platform/engine/Text.h"
#include "platform/engine/Texture.h"
#include "platform/render/FrameRenderer.h"

namespace {

// engine must stay declared before renderer: members are built in declaration order and the
// renderer's constructor takes the engine. Destruction runs in reverse, so the renderer goes
// first.
struct Scene {
  explicit Scene(bool draw) : renderer(engine, {1280, 720, false, {}, draw}) {}
  engine::Engine engine{{.dataPath = "bench.apk", .persistentDataPath = "/tmp"}};
  render::FrameRenderer renderer;
};

std::vector<std::string> messages(size_t n) {
  std::vector<std::string> out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) out.push_back("message " + std::to_string(i));
  return out;
}

// Filling the console and expanding it happen before the timed loop, so the two entry counts
// differ only in what a frame costs with that many entries held.
void consolePass(benchmark::State& state, int entries) {
  Scene scene(false);
  auto& console = scene.engine.createObject("Main").addComponent<DebuggerX>();
  scene.engine.runFrame();
  // The level comes from the text length, which gives a fixed mix. "message 0" has 9 characters
  // and so level 1, "message 10" has 10 and level 2. With 100 entries that makes 10 of level 1 and
  // 90 of level 2; all four levels appear with 100,000.
  for (const auto& m : messages(static_cast<size_t>(entries))) console.LogHandler(m, "", static_cast<int>(m.size() % 4));
  console._expansion = true;
  console._windowRect = {0, 0, 1200, 800};
  // These frames let one-off work after the expansion happen untimed.
  for (int i = 0; i < 3; ++i) scene.engine.runFrame();
  for (auto _ : state) scene.engine.runFrame();
}
void BM_ConsolePass100000(benchmark::State& state) { consolePass(state, 100000); }
void BM_ConsolePass100(benchmark::State& state) { consolePass(state, 100); }

// Both capture benchmarks share this list and fetch it before their loops, so building the strings
// is not timed.
const std::vector<std::string>& millionMessages() {
  static const std::vector<std::string> all = messages(1000000);
  return all;
}

void BM_Capture1M(benchmark::State& state) {
  const auto& all = millionMessages();
  for (auto _ : state) {
    // Construction and destruction are kept out of the measurement, leaving just the million
    // appends.
    state.PauseTiming();
    auto console = std::make_unique<DebuggerX>();
    state.ResumeTiming();
    for (const auto& m : all) console->LogHandler(m, "", 3);
    benchmark::DoNotOptimize(&console->_logInformations.back());
    state.PauseTiming();
    console.reset();
    state.ResumeTiming();
  }
}

// There is no reserve, so the vector's repeated growth and moves are part of the reference time.
void BM_VectorAppend1M(benchmark::State& state) {
  const auto& all = millionMessages();
  for (auto _ : state) {
    state.PauseTiming();
    auto v = std::make_unique<std::vector<std::string>>();
    state.ResumeTiming();
    for (const auto& m : all) v->push_back(m);
    benchmark::DoNotOptimize(v->data());
    state.PauseTiming();
    v.reset();
    state.ResumeTiming();
  }
}

// The loading screen as the player builds it, with a 1280x720 background and a half-full bar.
void BM_LoadingFrame(benchmark::State& state) {
  Scene scene(true);
  engine::Engine& e = scene.engine;
  auto& canvas = e.createObject("Canvas");
  auto& bg = canvas.addChild("Loading").addChild("Bg");
  // Same size and pixel format as the texture in BM_FullScreenCopy, so both benchmarks start from
  // like source images.
  auto texture = std::make_shared<engine::Texture>(1280, 720, engine::TextureFormat::RGB24, false);
  texture->apply();
  auto& raw = bg.addChild("RawImage").addComponent<engine::RawImage>();
  raw.setTexture(texture);
  raw.setScreenRect({0, 0, 1280, 720});
  auto& text = bg.addChild("Text").addComponent<engine::Text>();
  text.setScreenRect({128, 580, 1024, 32});
  text.setText("资源包解压：50%,不消耗流量...");
  auto& bar = bg.addChild("Bar").addComponent<engine::Image>();
  bar.setScreenRect({128, 619, 1024, 18});
  // Half of the 1024-pixel bar, so 512 pixels are filled.
  bar.setFillAmount(0.5f);
  e.createObject("Main").addComponent<DebuggerX>();
  // Untimed frames, so that first-use work does not count towards the steady frame cost.
  for (int i = 0; i < 3; ++i) e.runFrame();
  for (auto _ : state) e.runFrame();
}

void BM_FullScreenCopy(benchmark::State& state) {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 1280, 720, 32, SDL_PIXELFORMAT_ABGR8888);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STATIC, 1280, 720);
  std::vector<unsigned char> pixels(1280 * 720 * 3, 90);
  // The last argument is the row pitch in bytes: 1280 * 3 = 3840, with no padding between rows,
  // matching the 1280 * 720 * 3 bytes in the vector.
  SDL_UpdateTexture(texture, nullptr, pixels.data(), 1280 * 3);
  for (auto _ : state) {
    // Null rectangles mean the whole texture onto the whole target. Both are 1280x720, so nothing
    // is scaled.
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    // SDL may queue draw commands. Without the flush the loop could time the queueing alone rather
    // than the copy.
    SDL_RenderFlush(renderer);
  }
  // Released in reverse order of creation: the texture belongs to the renderer, and the renderer
  // draws into the surface.
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(surface);
}

BENCHMARK(BM_ConsolePass100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConsolePass100)->Unit(benchmark::kMicrosecond);
// One iteration already handles a million messages, so the count is fixed at three for both sides.
BENCHMARK(BM_Capture1M)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_VectorAppend1M)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadingFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullScreenCopy)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::runWithRatios(argc, argv,
                              {{"BM_ConsolePass100000", "BM_ConsolePass100"},
                               {"BM_Capture1M", "BM_VectorAppend1M"},
                               {"BM_LoadingFrame", "BM_FullScreenCopy"}});
}
