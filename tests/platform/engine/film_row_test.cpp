// The old film's pixel rows: the AVX2 path gives the portable path's bytes for any settings and any
// width (the tail past the last eight pixels included), and the arithmetic keeps what must stay:
// a plain tone is the luma, no effect is the source, the alpha passes, dust blackens, scratches
// show outside the lens.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/engine/FilmRow.h"

namespace {

using engine::film::Path;

struct Fixture {
  explicit Fixture(int width, uint32_t seed) : width(width) {
    std::mt19937 random(seed);
    // Mostly random bytes, with the extremes often, where rounding and clamping show.
    auto byte = [&] {
      const uint32_t r = random();
      return uint8_t(r % 4 == 0 ? 0 : r % 4 == 1 ? 255 : r >> 8);
    };
    const size_t n = size_t(width);
    source.resize(n * 4);
    for (uint8_t& b : source) b = byte();
    toned.resize(n), lights.resize(n), specks.resize(n), shade.resize(n);
    for (size_t x = 0; x < n; ++x) {
      toned[x] = byte(), lights[x] = byte(), specks[x] = byte();
      shade[x] = uint16_t(random() % 3 == 0 ? 256 : random() % 257);
    }
  }
  engine::film::Row row() const { return {toned.data(), shade.data(), lights.data(), specks.data(), source.data(), width}; }
  std::vector<uint8_t> film(const engine::film::Tone& tone, Path path) const {
    std::vector<uint8_t> out(source.size());
    engine::film::filmRow(tone, row(), out.data(), path);
    return out;
  }
  std::vector<uint8_t> tones(const engine::film::Tone& tone, Path path) const {
    std::vector<uint8_t> out(toned.size());
    engine::film::tonePixels(tone, source.data(), toned.size(), out.data(), path);
    return out;
  }
  int width;
  std::vector<uint8_t> source, toned, lights, specks;
  std::vector<uint16_t> shade;
};

engine::film::Tone tone(float gain, float r, float g, float b, float mix) {
  const float tint[3] = {r, g, b};
  return engine::film::makeTone(gain, tint, mix);
}

TEST(FilmRowTest, BothPathsGiveTheSameBytes) {
  const engine::film::Tone tones[] = {
      tone(1.5f, 1.0f, 0.8f, 0.55f, 1.0f),  // the effect's defaults with a sepia
      tone(0, 1, 1, 1, 0.5f),               // flat grey, half mixed
      tone(-2, 0, 0.3f, 1, 1),              // an inverted curve
      tone(1e9f, 1, 1, 1, 1),               // a slope past the clamp: a hard threshold
      tone(1, 0, 0, 0, 0.25f),
      tone(1, 1, 1, 1, 0),
  };
  for (int width : {1, 7, 8, 9, 31, 1283})
    for (const auto& t : tones) {
      const Fixture f(width, uint32_t(width) * 977u + uint32_t(t.gain));
      EXPECT_EQ(f.film(t, Path::Best), f.film(t, Path::Portable)) << "width " << width << " gain " << t.gain;
      EXPECT_EQ(f.tones(t, Path::Best), f.tones(t, Path::Portable)) << "width " << width << " gain " << t.gain;
    }
}

TEST(FilmRowTest, PlainToneIsTheLumaNoEffectIsTheSourceAndAlphaPasses) {
  for (Path path : {Path::Best, Path::Portable}) {
    Fixture f(19, 7);
    // A slope of one tones each pixel to its luma.
    const auto plain = tone(1, 1, 1, 1, 1);
    const auto luma = f.tones(plain, path);
    for (size_t x = 0; x < luma.size(); ++x) {
      const uint8_t* p = &f.source[x * 4];
      EXPECT_EQ(luma[x], (77 * p[0] + 150 * p[1] + 29 * p[2]) >> 8);
    }
    // Unshaded, unscratched and dust-free, the plain film is the toned value in every channel.
    std::fill(f.shade.begin(), f.shade.end(), 256);
    std::fill(f.lights.begin(), f.lights.end(), 0);
    std::fill(f.specks.begin(), f.specks.end(), 255);
    auto out = f.film(plain, path);
    for (size_t x = 0; x < f.toned.size(); ++x) {
      EXPECT_EQ(out[x * 4], f.toned[x]);
      EXPECT_EQ(out[x * 4 + 2], f.toned[x]);
      EXPECT_EQ(out[x * 4 + 3], f.source[x * 4 + 3]);
    }
    EXPECT_EQ(f.film(tone(1.5f, 1, 0.8f, 0.5f, 0), path), f.source);
    // Black dust blackens, whatever the scratch; outside the lens (no shade) only the scratch shows.
    std::fill(f.specks.begin(), f.specks.end(), 0);
    out = f.film(plain, path);
    for (size_t x = 0; x < f.toned.size(); ++x) EXPECT_EQ(out[x * 4 + 1], 0);
    std::fill(f.specks.begin(), f.specks.end(), 255);
    std::fill(f.shade.begin(), f.shade.end(), 0);
    std::fill(f.lights.begin(), f.lights.end(), 90);
    out = f.film(plain, path);
    for (size_t x = 0; x < f.toned.size(); ++x) EXPECT_EQ(out[x * 4 + 1], 90);
  }
}

}  // namespace
