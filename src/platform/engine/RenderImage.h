// A picture in memory that camera effects read and write: RGBA, 8 bits a channel, rows from the top.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

struct RenderImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // width * height * 4

  void resize(int w, int h) {
    width = w;
    height = h;
    pixels.resize(size_t(w) * size_t(h) * 4);
  }
  // A plain copy of source into this image.
  void copyFrom(const RenderImage& source) {
    width = source.width;
    height = source.height;
    pixels = source.pixels;
  }
};

}  // namespace engine
