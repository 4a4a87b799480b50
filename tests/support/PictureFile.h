// A picture file the tests read back (a screenshot, a written texture) as RGB pixels, top row first,
// through the engine's own decoder.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct RgbPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  // width × height × 3; empty when the file held no picture
};

RgbPicture readRgbPicture(const std::string& file);

}  // namespace testing_support
