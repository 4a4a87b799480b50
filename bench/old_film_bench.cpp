// The old-film effect on a 1280x720 frame (the effect's property writes and the built-in CPU shader,
// with scratches and dust) against a plain copy of the frame. Prints the ratio of the medians of
// many short rounds, interleaved. Under `taskset -c 0` the effect runs on that one CPU alone, which
// gives its one-CPU time.
#include <benchmark/benchmark.h>

#include "Ratio.h"
#include "extras/OldFilmEffect.h"
#include "platform/engine/Texture.h"

namespace {

engine::RenderImage frame() {
  engine::RenderImage f;
  f.resize(1280, 720);
  for (size_t i = 0; i < f.pixels.size(); ++i) f.pixels[i] = uint8_t(i * 31 / 7);
  return f;
}

std::shared_ptr<engine::Texture> mask(int size) {
  auto t = std::make_shared<engine::Texture>(size, size, engine::TextureFormat::RGBA32, false);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) t->setPixel(x, y, {(x * 5 + y) % 7 == 0 ? 1.0f : 0.0f, 0, 0, 1});
  t->apply();
  return t;
}

void OldFilm720p(benchmark::State& state) {
  const engine::RenderImage source = frame();
  engine::RenderImage destination;
  OldFilmEffect film;
  film.oldFilmShader = engine::Shader::Find(engine::Shader::OLD_FILM);
  film.vignetteTexture = mask(256);
  film.scratchesTexture = mask(64);
  film.dustTexture = mask(128);
  for (auto _ : state) {
    film.onRenderImage(source, destination);
    benchmark::DoNotOptimize(destination.pixels.data());
  }
}

void PlainCopy720p(benchmark::State& state) {
  const engine::RenderImage source = frame();
  engine::RenderImage destination;
  for (auto _ : state) {
    destination.copyFrom(source);
    benchmark::DoNotOptimize(destination.pixels.data());
  }
}

BENCHMARK(OldFilm720p)->Unit(benchmark::kMillisecond)->Repetitions(25)->MinTime(0.1);
BENCHMARK(PlainCopy720p)->Unit(benchmark::kMillisecond)->Repetitions(25)->MinTime(0.1);

}  // namespace

int main(int argc, char** argv) { return bench::runWithRatios(argc, argv, {{"OldFilm720p", "PlainCopy720p"}}); }
