#include "platform/render/TextBlend.h"

#include <cstddef>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define LUAHOST_BLEND_AVX2 1
#endif

namespace render {
namespace {

// x / 255 rounded, for x up to 255 * 255 + 255 * 255.
inline uint32_t div255(uint32_t x) { return (x + 128 + ((x + 128) >> 8)) >> 8; }

// Colour: s * a + d * (255 - a); alpha: 255 * a + d * (255 - a), that is a + d * (1 - a).
void blendRow(const uint32_t* s, int width, uint32_t* d) {
  for (int x = 0; x < width; ++x) {
    const uint32_t p = s[x], a = p >> 24;
    if (a == 0) continue;
    const uint32_t q = d[x], keep = 255 - a;
    uint32_t out = div255(255 * a + (q >> 24) * keep) << 24;
    for (int shift = 0; shift < 24; shift += 8)
      out |= div255(((p >> shift) & 255) * a + ((q >> shift) & 255) * keep) << shift;
    d[x] = out;
  }
}

#ifdef LUAHOST_BLEND_AVX2
#define WIDE __attribute__((target("avx2")))

bool hasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

// Four pixels widened to 16-bit lanes: the same sums as blendRow.
WIDE inline __m256i mixWide(__m256i p, __m256i q) {
  // Each pixel's alpha (lane 3) in its four lanes; the source's alpha lane counts as 255.
  const __m256i spread = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15,  //
                                          6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
  const __m256i alphaLane = _mm256_setr_epi16(0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255);
  const __m256i c255 = _mm256_set1_epi16(255), c128 = _mm256_set1_epi16(128);
  const __m256i a = _mm256_shuffle_epi8(p, spread);
  const __m256i source = _mm256_or_si256(p, alphaLane);
  __m256i sum = _mm256_add_epi16(_mm256_mullo_epi16(source, a), _mm256_mullo_epi16(q, _mm256_sub_epi16(c255, a)));
  sum = _mm256_add_epi16(sum, c128);
  return _mm256_srli_epi16(_mm256_add_epi16(sum, _mm256_srli_epi16(sum, 8)), 8);
}

// Eight pixels at a time; returns how many were done.
WIDE int blendWide(const uint32_t* s, int width, uint32_t* d) {
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u)), zero = _mm256_setzero_si256();
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x));
    if (_mm256_testz_si256(p, alpha)) continue;  // no ink
    const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + x));
    const __m256i lo = mixWide(_mm256_unpacklo_epi8(p, zero), _mm256_unpacklo_epi8(q, zero));
    const __m256i hi = mixWide(_mm256_unpackhi_epi8(p, zero), _mm256_unpackhi_epi8(q, zero));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x), _mm256_packus_epi16(lo, hi));
  }
  return x;
}
#endif

}  // namespace

void blendOver(const uint32_t* src, int srcPitch, int width, int height, uint32_t* dst, int dstPitch,
               BlendPath path) {
  for (int y = 0; y < height; ++y) {
    const uint32_t* s = src + static_cast<ptrdiff_t>(y) * srcPitch;
    uint32_t* d = dst + static_cast<ptrdiff_t>(y) * dstPitch;
    int done = 0;
#ifdef LUAHOST_BLEND_AVX2
    if (path == BlendPath::Best && hasAvx2()) done = blendWide(s, width, d);
#else
    (void)path;
#endif
    blendRow(s + done, width - done, d + done);
  }
}

}  // namespace render
