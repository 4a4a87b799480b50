/*
 * Checks that Texture loads PNG and JPEG pictures, refuses broken or oversized ones, counts mip
 * levels and writes its pixels back as PNG. The pictures are built in memory, either from a
 * computed pattern that can be produced again for comparison or by the sample helpers. A typical
 * test starts from a 2x2 RGB565 texture, calls loadImage() with a pixel limit and reads size,
 * format and pixels. A successful load replaces all three; a refused one leaves them alone and
 * logs one warning.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <stb/stb_image_write.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/engine/HostError.h"
#include "platform/engine/Log.h"
#include "platform/engine/Texture.h"
#include "platform/engine/picture/Picture.h"
#include "support/PictureSamples.h"

using namespace engine;
using namespace testing_support;

namespace {

// Write callback for stb: context is the ByteBuffer given to the writer, and each call adds its
// bytes at the end, so the result is whole however many calls deliver it.
void append(void* context, void* data, int size) {
  auto* out = static_cast<ByteBuffer*>(context);
  out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

// A picture with a distinct value in every channel of every pixel.
ByteBuffer pattern(int width, int height, int channels) {
  ByteBuffer pixels(static_cast<size_t>(width * height * channels));
  // The cast keeps the value modulo 256, giving 11, 48, 85 and so on. As 37 is odd, 256 bytes in a
  // row all differ before the sequence repeats, so swapped channels or shifted rows show up in a
  // comparison.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 37 + 11);
  return pixels;
}

constexpr int64_t limit = picture::DEFAULT_MAX_PIXELS;

ByteBuffer png(int width, int height, int channels) {
  ByteBuffer out;
  ByteBuffer pixels = pattern(width, height, channels);
  // EXPECT and not ASSERT, because ASSERT returns without a value and so works only in void
  // functions. The last argument is the row stride; rows are packed without padding.
  EXPECT_TRUE(stbi_write_png_to_func(append, &out, width, height, channels, pixels.data(), width * channels));
  return out;
}

// Sets the 32-bit big-endian width in a PNG's header chunk, and the chunk's CRC to match.
ByteBuffer withPngWidth(ByteBuffer bytes, uint32_t width) {
  // Writes the highest byte first: 16385 becomes 00 00 40 01.
  auto put = [&](size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
  };
  // The width follows the 8-byte signature and the 4-byte length and type of the first chunk,
  // hence offset 16. The checksum must be renewed after the change, or a decoder may refuse the
  // picture for its CRC before the width matters.
  put(16, width);
  put(29, static_cast<uint32_t>(crc32(0, bytes.data() + 12, 17)));  // over "IHDR" and its 13 bytes
  return bytes;
}

}  // namespace

TEST(Texture, DecodesIntoTheSmallStartTextureAndDropsTheReadableCopy) {
  struct Case {
    int channels;
    TextureFormat format;
  };
  for (Case c : {Case{3, TextureFormat::RGB24}, Case{4, TextureFormat::RGBA32}}) {
    Texture t(2, 2, TextureFormat::RGB565, false);
    // Four pixels of two bytes each.
    EXPECT_EQ(t.pixels().size(), 8u);
    ASSERT_TRUE(t.loadImage(png(5, 3, c.channels), limit));
    EXPECT_EQ(t.width(), 5);
    EXPECT_EQ(t.height(), 3);
    EXPECT_EQ(t.format(), c.format);
    EXPECT_EQ(t.mipmapCount(), 1);
    EXPECT_EQ(t.pixels(), pattern(5, 3, c.channels));
    EXPECT_TRUE(t.uploaded());  // drawable without Apply
    EXPECT_TRUE(t.isReadable());

    // The second argument gives up the readable copy. Size queries still work afterwards, but
    // pixels() and encodeToPng() have nothing left to return.
    t.apply(false, true);
    EXPECT_FALSE(t.isReadable());
    EXPECT_TRUE(t.pixels().empty());
    EXPECT_TRUE(t.encodeToPng().empty());
    EXPECT_EQ(t.width(), 5);
    EXPECT_EQ(t.height(), 3);
  }
}

TEST(Texture, DecodesEveryPngLayoutGamesShip) {
  for (const auto& kind : pngKinds) {
    Texture t(2, 2, TextureFormat::RGB565, false);
    ASSERT_TRUE(t.loadImage(makePng(kind.layout, 13, 7), limit)) << kind.name;
    EXPECT_EQ(t.width(), 13) << kind.name;
    EXPECT_EQ(t.height(), 7) << kind.name;
    // However the file stores its pixels, the texture ends up in one of two formats, chosen by
    // whether the layout has four channels.
    EXPECT_EQ(t.format(), kind.channels == 4 ? TextureFormat::RGBA32 : TextureFormat::RGB24) << kind.name;
    EXPECT_EQ(t.pixels(), expectedPng(kind.layout, 13, 7)) << kind.name;
  }
}

TEST(Texture, DecodesBaselineProgressiveAndGrayJpeg) {
  for (auto layout : {JpegLayout::Baseline, JpegLayout::Progressive, JpegLayout::Gray}) {
    Texture t(2, 2, TextureFormat::RGB565, false);
    ASSERT_TRUE(t.loadImage(makeJpeg(layout, 32, 24), limit));
    EXPECT_EQ(t.width(), 32);
    EXPECT_EQ(t.height(), 24);
    EXPECT_EQ(t.format(), TextureFormat::RGB24);
    // Must hold before the loop, which indexes the pixels without a bounds check.
    ASSERT_EQ(t.pixels().size(), 32u * 24 * 3);
    int worst = 0;  // top row first, as the PNG samples
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 32; ++x)
        for (int c = 0; c < 3; ++c) {
          // A gray picture is expanded to RGB, so all three channels are compared with the single
          // gray value in channel 0.
          int want = samplePixel(x, y)[layout == JpegLayout::Gray ? 0 : c];
          worst = std::max(worst, std::abs(t.pixels()[(size_t(y) * 32 + size_t(x)) * 3 + size_t(c)] - want));
        }
    // JPEG is lossy, so an exact comparison would fail; each channel may be off by at most 12.
    EXPECT_LE(worst, 12) << static_cast<int>(layout);
  }
}

// Every way a picture can be refused, each with the log line that says why.
TEST(Texture, BadPicturesLeaveTheTextureUnchangedAndSayWhy) {
  ByteBuffer good = png(4, 4, 3);
  ByteBuffer jpeg = makeJpeg(JpegLayout::Baseline, 16, 16);
  ByteBuffer progressive = makeJpeg(JpegLayout::Progressive, 16, 16);
  // Keeps the first bytes of a picture; keep must not exceed its size.
  auto cut = [](const ByteBuffer& b, size_t keep) { return ByteBuffer(b.begin(), b.begin() + static_cast<long>(keep)); };
  struct Case {
    std::string name;
    ByteBuffer bytes;
    std::string why;
    int64_t limit = picture::DEFAULT_MAX_PIXELS;
  };
  // The lengths cut off matter: 20 ends inside the PNG header chunk, the last 12 bytes are exactly
  // the closing PNG chunk, and the last 2 are the JPEG end marker. The limits sit one below the
  // pixel counts, 16 * 8 = 128 against 127 and 16 * 16 = 256 against 255.
  std::vector<Case> cases = {
      {"empty", {}, "picture not loaded: 0 bytes that are neither PNG nor JPEG"},
      {"text", ByteBuffer{'h', 'e', 'l', 'l', 'o'}, "neither PNG nor JPEG"},
      {"PNG cut in its header", cut(good, 20), "picture not loaded: broken PNG picture ("},
      {"PNG cut in its pixels", cut(good, good.size() / 2 + 10), "broken PNG picture"},
      {"PNG without its end", cut(good, good.size() - 12), "broken PNG picture"},
      {"JPEG cut in its pixels", cut(jpeg, jpeg.size() - 100), "broken JPEG picture"},
      {"progressive JPEG cut", cut(progressive, progressive.size() / 2), "broken JPEG picture"},
      {"JPEG without its end", cut(jpeg, jpeg.size() - 2), "broken JPEG picture"},
      {"too wide", withPngWidth(png(1, 1, 3), Texture::MAXIMUM_SIZE + 1),
       "picture refused: 16385x1 has a side over 16384 pixels"},
      {"zero width", withPngWidth(png(1, 1, 3), 0), "broken PNG picture"},
      {"over the limit", png(16, 8, 3), "picture refused: 16x8 is over the limit of 127 pixels", 127},
      {"JPEG over the limit", jpeg, "picture refused: 16x16 is over the limit of 255 pixels", 255},
      {"JPEG of 568 scans", makeJpeg(JpegLayout::ManyScans, 16, 16), "broken JPEG picture (more than 500 scans)"},
  };
  for (auto& h : hostileJpegs()) cases.push_back({h.name, h.bytes, "broken JPEG picture"});
  std::vector<std::string> warnings;
  int token = Log::subscribe([&](LogLevel level, std::string_view message, std::string_view) {
    if (level == LogLevel::Warning) warnings.emplace_back(message);
  });
  for (auto& c : cases) {
    // Cleared for each case so that the count below belongs to one load.
    warnings.clear();
    Texture t(2, 2, TextureFormat::RGB565, false);
    EXPECT_FALSE(t.loadImage(c.bytes, c.limit)) << c.name;
    EXPECT_EQ(t.width(), 2) << c.name;
    EXPECT_EQ(t.height(), 2) << c.name;
    EXPECT_EQ(t.format(), TextureFormat::RGB565) << c.name;
    // A new 2x2 RGB565 texture holds 8 zero bytes, so a partly written picture would show here.
    EXPECT_EQ(t.pixels(), ByteBuffer(8, 0)) << c.name;
    EXPECT_TRUE(t.isReadable()) << c.name;
    ASSERT_EQ(warnings.size(), 1u) << c.name;
    EXPECT_NE(warnings[0].find(c.why), std::string::npos) << c.name << ": " << warnings[0];
  }
  Log::unsubscribe(token);
}

// Stray bytes between two segments lose no pixel: the picture loads as it would without them.
TEST(Texture, AJpegWithStrayBytesBetweenSegmentsLoads) {
  ByteBuffer jpeg = makeJpeg(JpegLayout::Baseline, 16, 16);
  ByteBuffer stray = jpeg;
  // The segment length counts its own two bytes but not the marker, so it is added to 4. A length
  // of 16 puts the stray bytes at offset 20.
  const size_t afterFirstSegment = 4 + size_t(jpeg[4]) * 256 + jpeg[5];  // start marker, then the segment's marker and length
  stray.insert(stray.begin() + long(afterFirstSegment), {0x00, 0x11, 0x22});
  Texture clean(2, 2, TextureFormat::RGB565, false), dirty(2, 2, TextureFormat::RGB565, false);
  ASSERT_TRUE(clean.loadImage(jpeg, limit));
  ASSERT_TRUE(dirty.loadImage(stray, limit));
  // Exact equality is fair here although JPEG is lossy, because both textures decode the same
  // compressed data.
  EXPECT_EQ(dirty.pixels(), clean.pixels());
}

TEST(Texture, APictureOfExactlyTheLimitLoads) {
  Texture t(2, 2, TextureFormat::RGB565, false);
  // The limit is inclusive: 128 pixels pass a limit of 128.
  EXPECT_TRUE(t.loadImage(png(16, 8, 3), 128));
  EXPECT_TRUE(t.loadImage(makeJpeg(JpegLayout::Gray, 16, 16), 256));
}

TEST(Texture, SizesAndMipLevels) {
  // The chain follows the longer side, halving 256 down to 1 in 9 levels.
  EXPECT_EQ(Texture(256, 16, TextureFormat::RGBA32, true).mipmapCount(), 9);
  EXPECT_EQ(Texture(1, 1, TextureFormat::RGBA32, true).mipmapCount(), 1);
  EXPECT_EQ(Texture(256, 16, TextureFormat::RGBA32, false).mipmapCount(), 1);
  EXPECT_EQ(Texture(3, 5, TextureFormat::RGB24, false).pixels().size(), 45u);
  // A zero, a negative and a too large side each throw from the constructor, unlike loadImage(),
  // which reports a bad size by returning false.
  for (auto [w, h] : {std::pair{0, 2}, {2, -1}, {Texture::MAXIMUM_SIZE + 1, 1}})
    EXPECT_THROW(Texture(w, h, TextureFormat::RGB565, false), HostError) << w << "x" << h;

  // The wish for mip levels is given at construction and outlives the load: a width of 64 halves
  // to 1 in 7 levels.
  Texture t(2, 2, TextureFormat::RGB565, true);
  ASSERT_TRUE(t.loadImage(png(64, 4, 4), limit));
  EXPECT_EQ(t.mipmapCount(), 7);  // the chain follows the picture's size
}

TEST(Texture, EncodesItsPixelsAsPng) {
  Texture t(2, 2, TextureFormat::RGB565, false);
  ASSERT_TRUE(t.loadImage(png(7, 3, 4), limit));
  Texture back(2, 2, TextureFormat::RGB565, false);
  ASSERT_TRUE(back.loadImage(t.encodeToPng(), limit));
  // PNG is lossless, so the round trip must return the same bytes.
  EXPECT_EQ(back.pixels(), t.pixels());

  Texture flat(2, 1, TextureFormat::RGB565, false);  // all-black 565 pixels
  // Loading into a texture already in use replaces the 7x3 RGBA picture completely. RGB565 has no
  // alpha, so the result is RGB24: 2 pixels of 3 bytes.
  ASSERT_TRUE(back.loadImage(flat.encodeToPng(), limit));
  EXPECT_EQ(back.format(), TextureFormat::RGB24);
  EXPECT_EQ(back.pixels(), ByteBuffer(6, 0));
}
