/*
 * Encodes small PNG and JPEG pictures in memory with libpng and libjpeg, and works out the pixels
 * a decoder should return for the PNGs. Both sides start from samplePixel and the palette and
 * two-bit helpers, so a change to a formula moves the encoded and the expected values together.
 * The damaged JPEGs begin as good ones from makeJpeg and are then edited at byte offsets found by
 * walking their segments, so those offsets depend on the standard layout of a JPEG header.
 */
#include "support/PictureSamples.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <stdexcept>

#include <jpeglib.h>

namespace testing_support {
namespace {

// libpng hands over its output in pieces. The pointer it carries is the vector given to
// png_set_write_fn, which therefore has to live until png_write_end is done.
void appendPng(png_structp png, png_bytep data, size_t size) {
  auto* out = static_cast<PictureBytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}

// The encoders fail only on a mistake in these samples; they stop the program rather than jump or
// throw across the library's frames.
[[noreturn]] void pngFailed(png_structp, png_const_charp message) {
  std::fprintf(stderr, "sample PNG: %s\n", message);
  std::abort();
}

// Gray layouts reuse the red channel, in the encoded rows and in expectedPng alike.
uint8_t gray(int x, int y) { return samplePixel(x, y)[0]; }

// Palette samples cycle through four entries, two of them see-through.
const png_color palette[4] = {{250, 10, 10}, {10, 250, 10}, {10, 10, 250}, {200, 200, 40}};
// Entry i goes with palette[i]. The third is fully transparent, yet expectedPng still wants its
// colour, 10, 10, 250, beside the alpha of 0.
const png_byte paletteAlpha[4] = {255, 128, 0, 255};
int paletteIndex(int x, int y) { return (x + 2 * y) % 4; }

// Two-bit gray levels 0..3 stretch to 0, 85, 170, 255.
int twoBit(int x, int y) { return (x + y) % 4; }

struct Encoded {
  int colorType, bitDepth;
  size_t bytesPerPixel;  // per sample row, rounded for the packed 2-bit case below
};

Encoded encodingOf(PngLayout layout) {
  switch (layout) {
    case PngLayout::Rgb: return {PNG_COLOR_TYPE_RGB, 8, 3};
    case PngLayout::Rgba: case PngLayout::InterlacedRgba: return {PNG_COLOR_TYPE_RGBA, 8, 4};
    case PngLayout::Gray: return {PNG_COLOR_TYPE_GRAY, 8, 1};
    case PngLayout::GrayAlpha: return {PNG_COLOR_TYPE_GRAY_ALPHA, 8, 2};
    case PngLayout::PaletteTransparent: return {PNG_COLOR_TYPE_PALETTE, 8, 1};
    case PngLayout::Rgb16: return {PNG_COLOR_TYPE_RGB, 16, 6};
    case PngLayout::Gray2Bit: return {PNG_COLOR_TYPE_GRAY, 2, 1};
  }
  // Every case above returns, so only a value outside them gets here.
  return {PNG_COLOR_TYPE_RGB, 8, 3};
}

// Packs one row as PNG stores it for the layout. A new layout needs a case here, in encodingOf and
// in expectedPng.
std::vector<uint8_t> pngRow(PngLayout layout, int width, int y) {
  std::vector<uint8_t> row;
  for (int x = 0; x < width; ++x) {
    auto p = samplePixel(x, y);
    switch (layout) {
      case PngLayout::Rgb: row.insert(row.end(), {p[0], p[1], p[2]}); break;
      case PngLayout::Rgba: case PngLayout::InterlacedRgba: row.insert(row.end(), p.begin(), p.end()); break;
      case PngLayout::Gray: row.push_back(gray(x, y)); break;
      case PngLayout::GrayAlpha: row.insert(row.end(), {gray(x, y), p[3]}); break;
      case PngLayout::PaletteTransparent: row.push_back(static_cast<uint8_t>(paletteIndex(x, y))); break;
      case PngLayout::Rgb16:  // the low byte differs from the high one, so that a wrong cut shows
        // PNG puts the high byte first: a channel of 40 is stored as 40, 215, the value 10455.
        // expectedPng wants the high byte, 40, where scaling by 255/65535 and rounding would give
        // 41.
        for (int c = 0; c < 3; ++c) row.insert(row.end(), {p[c], static_cast<uint8_t>(255 - p[c])});
        break;
      case PngLayout::Gray2Bit:
        // Four pixels share a byte, the leftmost in the top bits. In row 0 the levels 0, 1, 2, 3
        // are shifted by 6, 4, 2 and 0 and give 0 + 16 + 8 + 3 = 27. A width that is no multiple
        // of four leaves the last low bits zero.
        if (x % 4 == 0) row.push_back(0);
        row.back() = static_cast<uint8_t>(row.back() | twoBit(x, y) << (6 - 2 * (x % 4)));
        break;
    }
  }
  return row;
}

// rows holds every row, or one row that every row repeats.
PictureBytes writePng(uint32_t width, uint32_t height, PngLayout layout, int level,
                      const std::vector<std::vector<uint8_t>>& rows) {
  PictureBytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFailed, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, appendPng, nullptr);
  Encoded e = encodingOf(layout);
  png_set_IHDR(png, info, width, height, e.bitDepth, e.colorType,
               layout == PngLayout::InterlacedRgba ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // These chunks belong ahead of the pixel data, so they must be set before png_write_info.
  if (layout == PngLayout::PaletteTransparent) {
    png_set_PLTE(png, info, palette, 4);
    png_set_tRNS(png, info, paletteAlpha, 4, nullptr);
  }
  png_set_compression_level(png, level);
  // Only makeFlatPng asks for level 9. Its rows are all zeros, so predicting them from their
  // neighbours would gain nothing.
  if (level == 9) png_set_filter(png, 0, PNG_FILTER_NONE);
  png_write_info(png, info);
  // png_write_image runs the interlacing passes itself and may visit a row more than once, so it
  // needs a pointer for each row, even if they all lead to one buffer.
  std::vector<png_bytep> pointers;
  for (uint32_t y = 0; y < height; ++y)
    pointers.push_back(const_cast<png_bytep>(rows[rows.size() == height ? y : 0].data()));
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

[[noreturn]] void jpegFailed(j_common_ptr cinfo) {
  char message[JMSG_LENGTH_MAX];
  cinfo->err->format_message(cinfo, message);
  std::fprintf(stderr, "sample JPEG: %s\n", message);
  std::abort();
}

// The offset of the first segment with this marker, pointing at its 0xFF; throws when there is none.
size_t segment(const PictureBytes& jpeg, uint8_t marker) {
  // Starts after the two-byte start marker. A segment's length counts its own two bytes but not
  // the marker's: one at 2 with length 16 leads to 20. Coded data follows the first scan header,
  // so only markers up to that one can be found reliably.
  for (size_t at = 2; at + 4 <= jpeg.size();) {
    if (jpeg[at] != 0xff) break;
    if (jpeg[at + 1] == marker) return at;
    at += 2 + (static_cast<size_t>(jpeg[at + 2]) << 8 | jpeg[at + 3]);
  }
  throw std::runtime_error("sample JPEG without marker " + std::to_string(marker));
}

// A DHT segment for AC table 0 whose sixteen code counts are given, with as many symbols as stated.
// Made at its full size and filled in place: growing it from a five-byte start trips GCC 12's
// array-bounds check at -O3 (a false positive in vector's own move of the old bytes).
PictureBytes dhtSegment(const std::array<uint8_t, 16>& counts, size_t symbols) {
  // The length covers itself, the table byte, the counts and the symbols, but not the marker. For
  // 272 symbols it is 291, written as 1 and 35.
  const size_t length = 2 + 1 + 16 + symbols;
  PictureBytes s(2 + length);
  const uint8_t head[] = {0xff, 0xc4, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length), 0x10};
  auto at = std::copy(std::begin(head), std::end(head), s.begin());
  at = std::copy(counts.begin(), counts.end(), at);
  // Symbols past 255 wrap round, so the last 16 of 272 repeat 0 to 15.
  for (size_t i = 0; i < symbols; ++i) *at++ = static_cast<uint8_t>(i);
  return s;
}

// Takes the picture by value, so one baseline can serve several samples. Put before the scan
// header, a table arrives after the encoder's own and replaces table 0 for that scan.
PictureBytes insertedBefore(PictureBytes jpeg, uint8_t marker, const PictureBytes& inserted) {
  size_t at = segment(jpeg, marker);
  jpeg.insert(jpeg.begin() + static_cast<long>(at), inserted.begin(), inserted.end());
  return jpeg;
}

// The first scan's table selectors of its first component set to tables.
PictureBytes withScanTables(PictureBytes jpeg, uint8_t tables) {
  // Marker 2, length 2, component count 1 and component id 1 put the selector at offset 6. Its
  // high half names the DC table and its low half the AC table, so 0x30 means DC 3 and AC 0.
  jpeg[segment(jpeg, 0xda) + 6] = tables;
  return jpeg;
}

}  // namespace

// Values wrap at 256, and the channels change at different rates along x and y, so swapped
// channels or axes show. At x 10, y 4 the pixel is 34, 60, 186, 173.
std::array<uint8_t, 4> samplePixel(int x, int y) {
  return {static_cast<uint8_t>(x * 3 + y), static_cast<uint8_t>(y * 5 + 40), static_cast<uint8_t>(200 - x - y),
          static_cast<uint8_t>(255 - (x * 7 + y * 3) % 256)};
}

// The number is the bytes per pixel that expectedPng gives for the layout: gray widens to three,
// and a palette with transparency to four.
const std::vector<PngKind> pngKinds = {
    {PngLayout::Rgb, "8-bit RGB", 3},
    {PngLayout::Rgba, "8-bit RGBA", 4},
    {PngLayout::Gray, "8-bit gray", 3},
    {PngLayout::GrayAlpha, "8-bit gray with alpha", 4},
    {PngLayout::PaletteTransparent, "palette with transparency", 4},
    {PngLayout::Rgb16, "16-bit RGB", 3},
    {PngLayout::InterlacedRgba, "interlaced RGBA", 4},
    {PngLayout::Gray2Bit, "2-bit gray", 3},
};

PictureBytes makePng(PngLayout layout, int width, int height) {
  std::vector<std::vector<uint8_t>> rows;
  for (int y = 0; y < height; ++y) rows.push_back(pngRow(layout, width, y));
  return writePng(static_cast<uint32_t>(width), static_cast<uint32_t>(height), layout, 6, rows);
}

std::vector<uint8_t> expectedPng(PngLayout layout, int width, int height) {
  std::vector<uint8_t> out;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      auto p = samplePixel(x, y);
      uint8_t g = gray(x, y);
      switch (layout) {
        case PngLayout::Rgb: case PngLayout::Rgb16: out.insert(out.end(), {p[0], p[1], p[2]}); break;
        case PngLayout::Rgba: case PngLayout::InterlacedRgba: out.insert(out.end(), p.begin(), p.end()); break;
        case PngLayout::Gray: out.insert(out.end(), {g, g, g}); break;
        case PngLayout::GrayAlpha: out.insert(out.end(), {g, g, g, p[3]}); break;
        case PngLayout::PaletteTransparent: {
          int i = paletteIndex(x, y);
          out.insert(out.end(), {palette[i].red, palette[i].green, palette[i].blue, paletteAlpha[i]});
          break;
        }
        case PngLayout::Gray2Bit: {
          auto v = static_cast<uint8_t>(twoBit(x, y) * 85);
          out.insert(out.end(), {v, v, v});
          break;
        }
      }
    }
  return out;
}

// One row of zeros stands for all of them. A picture of 20,000 x 20,000 needs 20,000 bytes of
// samples and a pointer per row, not 400 million bytes.
PictureBytes makeFlatPng(uint32_t width, uint32_t height) {
  return writePng(width, height, PngLayout::Gray, 9, {std::vector<uint8_t>(width, 0)});
}

PictureBytes makeJpeg(JpegLayout layout, int width, int height) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr errors{};
  // The error handler has to be in place before jpeg_create_compress, which can already fail.
  // jpeg_std_error fills in every handler, so error_exit is replaced after it.
  cinfo.err = jpeg_std_error(&errors);
  errors.error_exit = jpegFailed;
  // Starting from null and 0 makes jpeg_mem_dest allocate and grow the buffer itself; it is ours
  // to free.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  bool grayOnly = layout == JpegLayout::Gray;
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = grayOnly ? 1 : 3;
  cinfo.in_color_space = grayOnly ? JCS_GRAYSCALE : JCS_RGB;
  // The defaults depend on in_color_space and overwrite other settings, so the colour space comes
  // before them and quality and scans after.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 95, TRUE);
  if (layout == JpegLayout::Progressive) jpeg_simple_progression(&cinfo);
  std::vector<jpeg_scan_info> scans;
  if (layout == JpegLayout::ManyScans) {
    // One scan carries the DC values of all three components. Each of the 63 AC coefficients of
    // each component then takes three scans, the first leaving out two low bits and the others
    // adding one each: 1 + 3 * 63 * 3 = 568 scans.
    scans.push_back({3, {0, 1, 2, 0}, 0, 0, 0, 0});
    for (int component = 0; component < 3; ++component)
      for (int k = 1; k < 64; ++k)
        for (int al : {2, 1, 0}) scans.push_back({1, {component, 0, 0, 0}, k, k, al == 2 ? 0 : al + 1, al});
    // The encoder keeps this pointer, so scans must not grow or go away before compression ends.
    cinfo.scan_info = scans.data();
    cinfo.num_scans = static_cast<int>(scans.size());
  }
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row;
  while (cinfo.next_scanline < cinfo.image_height) {
    int y = static_cast<int>(cinfo.next_scanline);
    row.clear();
    for (int x = 0; x < width; ++x) {
      auto p = samplePixel(x, y);
      if (grayOnly) row.push_back(p[0]);
      else row.insert(row.end(), {p[0], p[1], p[2]});
    }
    JSAMPROW pointer = row.data();
    jpeg_write_scanlines(&cinfo, &pointer, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // The size is final only after jpeg_finish_compress, and the bytes are copied before the buffer
  // is freed.
  PictureBytes out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

std::vector<HostilePicture> hostileJpegs() {
  PictureBytes baseline = makeJpeg(JpegLayout::Baseline, 16, 16);
  PictureBytes progressive = makeJpeg(JpegLayout::Progressive, 16, 16);
  std::array<uint8_t, 16> pastTable{};
  pastTable.fill(17);  // 272 codes: more than a table holds
  std::array<uint8_t, 16> pastSegment{};
  pastSegment[7] = 200;  // 200 codes, 10 symbols in the segment
  PictureBytes undefinedQuantTable = baseline;
  // Marker 2, length 2, then precision, height, width and component count 6, then the component's
  // id and sampling 2: offset 12. The encoder's defaults define tables 0 and 1 only, so 3 names
  // none.
  undefinedQuantTable[segment(baseline, 0xc0) + 2 + 2 + 6 + 2] = 3;  // the first component's table
  return {
      {"scan names an undefined DC table", withScanTables(baseline, 0x30)},
      {"scan names an undefined AC table", withScanTables(baseline, 0x03)},
      {"progressive scan names an undefined DC table", withScanTables(progressive, 0x30)},
      {"DHT counts add up past 256", insertedBefore(baseline, 0xda, dhtSegment(pastTable, 272))},
      {"DHT counts pass the segment", insertedBefore(baseline, 0xda, dhtSegment(pastSegment, 10))},
      {"frame names an undefined quantisation table", undefinedQuantTable},
  };
}

}  // namespace testing_support
