/*
 * Loads a file's bytes whole, decodes them in memory and copies channels 0 to 2 of each pixel, so
 * alpha is dropped.
 */
#include "support/PictureFile.h"

#include <fstream>
#include <iterator>

#include "platform/engine/HostError.h"
#include "platform/engine/picture/Picture.h"

namespace testing_support {

RgbPicture readRgbPicture(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  RgbPicture rgb;
  // A HostError can only come before anything is assigned, so the caller then gets 0 x 0 and no
  // pixels.
  try {
    auto picture = engine::picture::decode(bytes.data(), bytes.size(), int64_t{1} << 30);
    rgb.width = picture.width;
    rgb.height = picture.height;
    size_t count = static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height);
    rgb.pixels.resize(count * 3);
    for (size_t i = 0; i < count; ++i)
      for (size_t c = 0; c < 3; ++c) rgb.pixels[3 * i + c] = picture.pixels[i * static_cast<size_t>(picture.channels) + c];
  } catch (const engine::HostError&) {
  }
  return rgb;
}

}  // namespace testing_support
