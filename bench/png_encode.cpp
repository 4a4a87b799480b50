// The native side of bench/screenshot_bench.sh: decodes a screen picture the player wrote, then
// encodes its pixels as the player's screenshots are encoded, once after a warm-up, and prints
// "MILLISECONDS BYTES". With a second argument it also writes the raw RGBA pixels there, for the
// reference to compress.
#include <png.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "platform/render/PngEncoder.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: png_encode PICTURE.png [RAW_OUT]\n");
    return 2;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, argv[1])) return std::fprintf(stderr, "cannot read %s\n", argv[1]), 1;
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return 1;
  if (argc > 2) {
    FILE* raw = std::fopen(argv[2], "wb");
    if (!raw || std::fwrite(pixels.data(), 1, pixels.size(), raw) != pixels.size() || std::fclose(raw) != 0) return 1;
  }
  std::vector<uint8_t> png;
  render::encodeScreenPng(pixels.data(), int(image.width), int(image.height), png);  // warm-up
  const auto start = std::chrono::steady_clock::now();
  if (!render::encodeScreenPng(pixels.data(), int(image.width), int(image.height), png).empty()) return 1;
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.3f %zu\n", ms, png.size());
  return 0;
}
