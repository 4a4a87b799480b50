/*
 * Turns RGBA rows into tinted, shaded and speckled film rows in integer arithmetic. makeTone
 * converts the float settings once; tonePixels then reduces pixels to one byte each, lensRow picks
 * from that plane by index, and filmRow combines the picked bytes with the overlays and the
 * source. tonePixels and filmRow may hand whole groups of eight pixels to an AVX2 function, which
 * returns how many it did, and the portable loop finishes from there. Both paths must round and
 * shift alike, so a change to one formula belongs in the other too.
 */
#include "platform/engine/FilmRow.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define LUAHOST_FILM_AVX2 1
#endif

namespace engine::film {
namespace {

constexpr int32_t MAX_GAIN = 1 << 20;  // |(2 * luma - 255) * gain| stays under 2^28

// 1.0 becomes 256, not 255, so that multiplying by it and shifting right by 8 changes nothing.
uint16_t share(float v) { return uint16_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 256.0f)); }

// round((luma - 127.5) * gain + 127.5), clamped to 0..255.
void tonePortable(int32_t gain, const uint8_t* __restrict p, size_t from, size_t count, uint8_t* __restrict toned) {
  for (size_t i = from; i < count; ++i) {
    // The weights add up to 256, so white gives exactly 255.
    const int32_t luma = int32_t((77u * p[i * 4] + 150u * p[i * 4 + 1] + 29u * p[i * 4 + 2]) >> 8);
    // Luma and centre are doubled to keep the half of 127.5 in integers; 255 * 256 restores the
    // centre and the last 256 rounds. With gain 512 and luma 100: -55 * 512 + 65536 = 37376, and
    // >> 9 gives 73, which is 72.5 rounded up.
    toned[i] = uint8_t(std::clamp(((2 * luma - 255) * gain + 255 * 256 + 256) >> 9, 0, 255));
  }
}

// Every product below stays under 65536, as the 16-bit lanes of the wide path need.
void filmPortable(const Tone& tone, const Row& row, int x, uint8_t* __restrict out) {
  // keep and mix add up to 256, so the blend below peaks at 255 * 256 = 65280.
  const uint16_t keep = uint16_t(256 - tone.mix);
  for (; x < row.width; ++x) {
    const int t = row.toned[x];
    // Adding the top bit stretches 0..255 to 0..256: a speck of 255 becomes 256 and leaves the
    // pixel exactly as it was, while 0 stays 0.
    const int shade = row.shade[x], light = row.lights[x], dark = row.specks[x] + (row.specks[x] >> 7);
    const uint8_t* u = row.under + size_t(x) * 4;
    uint8_t* o = out + size_t(x) * 4;
    for (int ch = 0; ch < 3; ++ch) {
      const int tinted = (t * tone.tint[ch] + 128) >> 8;
      // The cap comes before the dust product, since shade plus scratch can reach 510 and 510 *
      // 256 would not fit 16 bits.
      const int lit = std::min(255, ((tinted * shade) >> 8) + light);
      const int film = (lit * dark) >> 8;
      o[ch] = uint8_t((u[ch] * keep + film * tone.mix) >> 8);
    }
    o[3] = u[3];
  }
}

#ifdef LUAHOST_FILM_AVX2
// Only functions marked so are compiled for AVX2, so the rest still runs on CPUs without it; call
// them only after hasAvx2() has said yes.
#define WIDE __attribute__((target("avx2")))

bool hasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

template <class T>
WIDE __m256i load8(const T* p) {  // eight values widened to 32 bits
  if constexpr (sizeof(T) == 1) return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
  else return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// Eight pixels at a time; returns how many were done.
WIDE size_t toneWide(int32_t gain, const uint8_t* p, size_t count, uint8_t* toned) {
  const __m256i bytes = _mm256_set1_epi32(0x00FF00FF);
  const __m256i redBlue = _mm256_set1_epi32(29 << 16 | 77), green = _mm256_set1_epi32(150);
  // The upper half of each green lane is 0, which drops alpha from the sum.
  const __m256i slope = _mm256_set1_epi32(gain), centre = _mm256_set1_epi32(255);
  const __m256i offset = _mm256_set1_epi32(255 * 256 + 256), zero = _mm256_setzero_si256();
  // The eight low bytes of the 32-bit lanes, in order, into the first eight bytes.
  const __m256i lowBytes = _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,  //
                                            0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i * 4));
    const __m256i rb = _mm256_and_si256(px, bytes), ga = _mm256_and_si256(_mm256_srli_epi32(px, 8), bytes);
    const __m256i luma =
        _mm256_srli_epi32(_mm256_add_epi32(_mm256_madd_epi16(rb, redBlue), _mm256_madd_epi16(ga, green)), 8);
    __m256i t = _mm256_mullo_epi32(_mm256_sub_epi32(_mm256_slli_epi32(luma, 1), centre), slope);
    // The shift must be the arithmetic one: dark pixels at a steep gain are negative here, and the
    // maximum then brings them to 0.
    t = _mm256_max_epi32(_mm256_srai_epi32(_mm256_add_epi32(t, offset), 9), zero);
    t = _mm256_min_epi32(t, centre);
    // This shuffle works within each 128-bit half, so four bytes land at the start of each half
    // and are joined below.
    const __m256i packed = _mm256_shuffle_epi8(t, lowBytes);
    const uint32_t lo = uint32_t(_mm256_extract_epi32(packed, 0)), hi = uint32_t(_mm256_extract_epi32(packed, 4));
    const uint64_t eight = uint64_t(hi) << 32 | lo;
    __builtin_memcpy(toned + i, &eight, 8);
  }
  return i;
}

// One 16-bit value per channel, for every pixel.
WIDE __m256i lanes(uint16_t r, uint16_t g, uint16_t b, uint16_t a) {
  return _mm256_set1_epi64x(int64_t(uint64_t(a) << 48 | uint64_t(b) << 32 | uint64_t(g) << 16 | r));
}

// One 32-bit value per pixel to the 16-bit lanes of its four channels, in the order unpacking the
// source's bytes gives them: low and high halves.
WIDE void spread(__m256i v, __m256i& lo, __m256i& hi) {
  // Values must fit 16 bits. The copy into the upper half and the unpacking of v with itself give
  // each pixel four equal lanes. Unpacking works per 128-bit half, so lo holds pixels 0, 1, 4, 5
  // and hi holds 2, 3, 6, 7.
  v = _mm256_or_si256(v, _mm256_slli_epi32(v, 16));
  lo = _mm256_unpacklo_epi32(v, v);
  hi = _mm256_unpackhi_epi32(v, v);
}

// Eight pixels at a time; returns how many were done. The alpha lane has tint 0, keep 256 and mix
// 0, so it passes unchanged.
WIDE int filmWide(const Tone& tone, const Row& row, uint8_t* out) {
  const __m256i zero = _mm256_setzero_si256();
  const uint16_t keepAll = uint16_t(256 - tone.mix);
  const __m256i tint = lanes(tone.tint[0], tone.tint[1], tone.tint[2], 0);
  const __m256i keep = lanes(keepAll, keepAll, keepAll, 256), mix = lanes(tone.mix, tone.mix, tone.mix, 0);
  const __m256i half = _mm256_set1_epi16(128), full = _mm256_set1_epi16(255);
  int x = 0;
  for (; x + 8 <= row.width; x += 8) {
    const __m256i speck = load8(row.specks + x);
    const __m256i under = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row.under + size_t(x) * 4));
    __m256i toned[2], shade[2], light[2], dark[2], result[2];
    spread(load8(row.toned + x), toned[0], toned[1]);
    spread(load8(row.shade + x), shade[0], shade[1]);
    spread(load8(row.lights + x), light[0], light[1]);
    spread(_mm256_add_epi32(speck, _mm256_srli_epi32(speck, 7)), dark[0], dark[1]);
    const __m256i source[2] = {_mm256_unpacklo_epi8(under, zero), _mm256_unpackhi_epi8(under, zero)};
    for (int i = 0; i < 2; ++i) {
      const __m256i tinted = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(toned[i], tint), half), 8);
      const __m256i shaded = _mm256_srli_epi16(_mm256_mullo_epi16(tinted, shade[i]), 8);
      const __m256i lit = _mm256_min_epu16(_mm256_add_epi16(shaded, light[i]), full);
      const __m256i film = _mm256_srli_epi16(_mm256_mullo_epi16(lit, dark[i]), 8);
      result[i] = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(source[i], keep), _mm256_mullo_epi16(film, mix)), 8);
    }
    // Packing also works per 128-bit half, so it undoes the unpacking order and the pixels come
    // out in sequence.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + size_t(x) * 4), _mm256_packus_epi16(result[0], result[1]));
  }
  return x;
}
#endif

bool wide(Path path) {
#ifdef LUAHOST_FILM_AVX2
  return path == Path::Best && hasAvx2();
#else
  (void)path;
  return false;
#endif
}

}  // namespace

Tone makeTone(float gain, const float (&tint)[3], float mix) {
  Tone tone;
  // A gain that is not finite becomes 0, a flat curve that tones every pixel to 128. The bound of
  // 1 << 20 is a slope of 4096.
  const float g = std::isfinite(gain) ? std::clamp(gain * 256.0f, -float(MAX_GAIN), float(MAX_GAIN)) : 0.0f;
  tone.gain = int32_t(std::lround(g));
  for (int ch = 0; ch < 3; ++ch) tone.tint[ch] = share(tint[ch]);
  tone.mix = share(mix);
  return tone;
}

void tonePixels(const Tone& tone, const uint8_t* rgba, size_t count, uint8_t* toned, Path path) {
  size_t done = 0;
#ifdef LUAHOST_FILM_AVX2
  if (wide(path)) done = toneWide(tone.gain, rgba, count, toned);
#endif
  // Does the up to seven pixels left over, or the whole run when the wide path was not taken.
  tonePortable(tone.gain, rgba, done, count, toned);
}

void lensRow(const uint8_t* __restrict plane, const int32_t* __restrict from, int width, uint8_t* __restrict toned) {
  // Nothing is checked here: each from[x] must be a valid index into plane, and toned must not
  // overlap either input.
  for (int x = 0; x < width; ++x) toned[x] = plane[from[x]];
}

void filmRow(const Tone& tone, const Row& row, uint8_t* out, Path path) {
  int done = 0;
#ifdef LUAHOST_FILM_AVX2
  if (wide(path)) done = filmWide(tone, row, out);
#endif
  filmPortable(tone, row, done, out);
}

}  // namespace engine::film
