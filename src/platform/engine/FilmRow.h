// The old-film picture's pixel work, row by row: the toned luma of the source, the lens sample of
// each pixel, and the tint, vignette, scratches and dust mixed over the source pixel under it.
// Integer arithmetic only, so that the AVX2 path and the portable one give the same bytes.
#pragma once
#include <cstddef>
#include <cstdint>

namespace engine::film {

// The frame's settings in the fixed-point forms the rows work in.
struct Tone {
  int32_t gain = 256;                  // the tone curve's slope around mid-grey, x256
  uint16_t tint[3] = {256, 256, 256};  // sepia per channel, 0..256
  uint16_t mix = 256;                  // the effect over the source, 0..256
};

// Gain as a slope (clamped so that the curve's products stay in 32 bits), the tint and the mix as
// 0..1.
Tone makeTone(float gain, const float (&tint)[3], float mix);

// Best takes the AVX2 path where the CPU has it; the test holds the two equal.
enum class Path { Best, Portable };

// The toned luma, 0..255, of count RGBA pixels.
void tonePixels(const Tone& tone, const uint8_t* rgba, size_t count, uint8_t* toned, Path path = Path::Best);

// Each pixel's value of the toned plane at the source pixel the lens takes it from.
void lensRow(const uint8_t* plane, const int32_t* from, int width, uint8_t* toned);

struct Row {
  const uint8_t* toned = nullptr;    // the toned luma of each pixel's lens sample
  const uint16_t* shade = nullptr;   // vignette, 0..256
  const uint8_t* lights = nullptr;   // scratches add 0..255
  const uint8_t* specks = nullptr;   // dust: 255 leaves the pixel, 0 blackens it
  const uint8_t* under = nullptr;    // this row of the source, RGBA
  int width = 0;
};

// Writes width RGBA pixels; the alpha is the source's.
void filmRow(const Tone& tone, const Row& row, uint8_t* out, Path path = Path::Best);

}  // namespace engine::film
