// Sample pictures made with libpng and libjpeg-turbo's own encoders, in every layout games ship, and
// hostile variants of them. Shared by the decoder's tests, the player's tests, the picture fuzz
// target's seeds and the picture benchmark.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

using PictureBytes = std::vector<uint8_t>;

// The colour every sample starts from at (x, y), counted from the top left corner: smooth enough
// for JPEG to keep it within a few levels.
std::array<uint8_t, 4> samplePixel(int x, int y);

enum class PngLayout { Rgb, Rgba, Gray, GrayAlpha, PaletteTransparent, Rgb16, InterlacedRgba, Gray2Bit };
struct PngKind {
  PngLayout layout;
  const char* name;
  int channels;  // what the texture gets: 3 or 4
};
extern const std::vector<PngKind> pngKinds;

// A PNG of that layout; expectedPng gives the RGB(A) pixels it decodes to, top row first.
PictureBytes makePng(PngLayout layout, int width, int height);
std::vector<uint8_t> expectedPng(PngLayout layout, int width, int height);
// A gray PNG of that size whose rows are all zero, compressed hard (16384 × 16384 fits in 300 KB).
PictureBytes makeFlatPng(uint32_t width, uint32_t height);

enum class JpegLayout { Baseline, Progressive, Gray, ManyScans };
// A JPEG of that layout at quality 95; its pixels come near samplePixel (the gray one near the
// sample's red channel in all three). ManyScans is progressive in 568 scans: every coefficient of
// every component in three steps of precision.
PictureBytes makeJpeg(JpegLayout layout, int width, int height);

// JPEGs that once led a decoder to read or write outside its tables, each named by what is wrong.
struct HostilePicture {
  std::string name;
  PictureBytes bytes;
};
std::vector<HostilePicture> hostileJpegs();

}  // namespace testing_support
