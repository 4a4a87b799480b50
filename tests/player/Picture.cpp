/*
 * Builds small PNG images for tests and reads picture files back so that single pixels can be
 * checked. makePng fills an engine texture from a callback and encodes it, while a Picture decodes
 * its file once and at() then answers from the stored bytes.
 */
#include "player/Picture.h"

#include <cstdlib>

#include "platform/engine/Texture.h"
#include "support/PictureFile.h"

namespace testing_support {

std::string makePng(int width, int height, const std::function<Rgb(int x, int y)>& colour) {
  engine::Texture t(width, height, engine::TextureFormat::RGB24, false);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      Rgb c = colour(x, y);
      // The texture counts rows from the bottom.
      t.setPixel(x, height - 1 - y, {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1});
    }
  engine::ByteBuffer png = t.encodeToPng();
  return std::string(png.begin(), png.end());
}

Picture::Picture(const std::string& file) {
  RgbPicture rgb = readRgbPicture(file);
  width_ = rgb.width;
  height_ = rgb.height;
  pixels_ = std::move(rgb.pixels);
}

Rgb Picture::at(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return {-1, -1, -1};
  // Pixels lie row after row at three bytes each: in a picture 10 wide, (4, 2) starts at byte (2 *
  // 10 + 4) * 3 = 72.
  const uint8_t* p = &pixels_[(static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 3];
  return {p[0], p[1], p[2]};
}

bool near(Rgb a, Rgb b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

std::string text(Rgb c) {
  return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

}  // namespace testing_support
