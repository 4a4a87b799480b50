// ASTC block decoders for the decode job runner, on the ASTC library: RGBA8 output, 4 bytes per
// pixel, the block edge as the runner passes it. dec decodes with the LDR profile (linear: the texels
// as stored, the engine applies sRGB when it samples); dech with the HDR profile, its output clamped to
// 8 bits. Both check the block data and the output buffer first and throw engine::HostError instead
// of reading or writing past either. Each thread keeps its own decoder contexts.
#pragma once
#include <cstdint>

#include "platform/engine/Bytes.h"

class AstcDecoders {
 public:
  static constexpr int32_t BYTES_PER_PIXEL = 4;

  static void dec(const engine::Bytes& data, int32_t width, int32_t height, const engine::Bytes& output,
                  int32_t blockWidth, int32_t blockHeight);
  static void dech(const engine::Bytes& data, int32_t width, int32_t height, const engine::Bytes& output,
                   int32_t blockWidth, int32_t blockHeight);
};
