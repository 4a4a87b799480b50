/*
 * Sizes the destination to match the source, then writes each pixel's luma to its three colour
 * channels and keeps its alpha.
 */
#include "platform/engine/GrayscaleEffect.h"

namespace engine {

void GrayscaleEffect::onRenderImage(const RenderImage& source, RenderImage& destination) {
  destination.resize(source.width, source.height);
  const uint8_t* in = source.pixels.data();
  uint8_t* out = destination.pixels.data();
  for (size_t i = 0, n = source.pixels.size(); i < n; i += 4) {
    // Rec. 601 weights in 8.8 fixed point.
    auto luma = uint8_t((77u * in[i] + 150u * in[i + 1] + 29u * in[i + 2]) >> 8);
    // Weights totalling 256 keep white at 255.
    out[i] = out[i + 1] = out[i + 2] = luma;
    out[i + 3] = in[i + 3];
  }
}

}  // namespace engine
