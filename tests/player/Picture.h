// Pictures for the screen tests: PNG bytes made through the engine's texture, and the pixels of a
// written screenshot.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/Vector.h"

namespace testing_support {

struct Rgb {
  int r = 0, g = 0, b = 0;
};

// A width x height PNG whose pixel (x, y from the top) is colour(x, y).
std::string makePng(int width, int height, const std::function<Rgb(int x, int y)>& colour);

class Picture {
 public:
  explicit Picture(const std::string& file);
  bool loaded() const { return !pixels_.empty(); }
  int width() const { return width_; }
  int height() const { return height_; }
  Rgb at(int x, int y) const;

 private:
  int width_ = 0, height_ = 0;
  std::vector<uint8_t> pixels_;
};

// Colours compared with a small tolerance (filtering and blending round differently).
bool near(Rgb a, Rgb b, int tolerance = 12);
std::string text(Rgb c);

}  // namespace testing_support
