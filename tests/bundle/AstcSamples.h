// Test-only ASTC blocks made by the ASTC library's own encoder, and pictures to encode.
#pragma once
#include <astcenc.h>
#include <gtest/gtest.h>

#include "platform/engine/Bytes.h"

namespace astc_samples {

// A smooth RGBA picture (ASTC encodes smooth pictures closely).
inline engine::ByteBuffer picture(int w, int h) {
  engine::ByteBuffer out(size_t(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &out[(size_t(y) * w + x) * 4];
      p[0] = uint8_t(x * 255 / w);
      p[1] = uint8_t(y * 255 / h);
      p[2] = 128;
      p[3] = 255;
    }
  return out;
}

// The picture as LDR blocks of edge × edge texels.
inline engine::Bytes encode(const engine::ByteBuffer& rgba, int w, int h, int edge) {
  astcenc_config config;
  EXPECT_EQ(astcenc_config_init(ASTCENC_PRF_LDR, edge, edge, 1, ASTCENC_PRE_MEDIUM, 0, &config), ASTCENC_SUCCESS);
  astcenc_context* context = nullptr;
  EXPECT_EQ(astcenc_context_alloc(&config, 1, &context), ASTCENC_SUCCESS);
  void* slices[] = {const_cast<uint8_t*>(rgba.data())};
  astcenc_image image{unsigned(w), unsigned(h), 1, ASTCENC_TYPE_U8, slices};
  const astcenc_swizzle rgbaOrder{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
  size_t blocks = size_t((w + edge - 1) / edge) * ((h + edge - 1) / edge);
  auto out = engine::makeBytes(blocks * 16);
  EXPECT_EQ(astcenc_compress_image(context, &image, &rgbaOrder, out->data(), out->size(), 0), ASTCENC_SUCCESS);
  astcenc_context_free(context);
  return out;
}

}  // namespace astc_samples
