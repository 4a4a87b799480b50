/*
 * Pictures with known pixels are encoded to PNG or JPEG in memory, loaded into a small texture,
 * and compared with their source in size, format and bytes. The expected pixels and the encoder's
 * input come from the same generator, so no image files are needed. Damaged input is made from
 * good PNGs by cutting them short or rewriting the width in the header, and must leave the texture
 * as it was constructed.
 */
#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/HostError.h"
#include "platform/engine/Texture.h"

using namespace engine;

namespace {

// The encoder may hand over one image in several pieces, so each call adds to the end of the
// buffer passed as the context.
void append(void* context, void* data, int size) {
  auto* out = static_cast<ByteBuffer*>(context);
  out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

// A picture with a distinct value in every channel of every pixel.
ByteBuffer picture(int width, int height, int channels) {
  ByteBuffer pixels(static_cast<size_t>(width * height * channels));
  // The cast keeps the low eight bits: byte 7 is 7 * 37 + 11 = 270, stored as 14. As 37 is odd,
  // values repeat only after 256 bytes.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 37 + 11);
  return pixels;
}

ByteBuffer png(int width, int height, int channels) {
  ByteBuffer out;
  ByteBuffer pixels = picture(width, height, channels);
  EXPECT_TRUE(stbi_write_png_to_func(append, &out, width, height, channels, pixels.data(), width * channels));
  return out;
}

// Sets the 32-bit big-endian width in a PNG's header chunk.
ByteBuffer withPngWidth(ByteBuffer bytes, uint32_t width) {
  // The width starts at byte 16, after the 8-byte signature and the chunk's 4-byte length and
  // 4-byte type. The first pass shifts by 24, which puts the highest byte first.
  for (int i = 0; i < 4; ++i) bytes[16 + i] = static_cast<uint8_t>(width >> (24 - 8 * i));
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
    ASSERT_TRUE(t.loadImage(png(5, 3, c.channels)));
    EXPECT_EQ(t.width(), 5);
    EXPECT_EQ(t.height(), 3);
    EXPECT_EQ(t.format(), c.format);
    EXPECT_EQ(t.mipmapCount(), 1);
    // PNG is lossless, so the bytes must match exactly, including the order of rows and channels.
    EXPECT_EQ(t.pixels(), picture(5, 3, c.channels));
    EXPECT_TRUE(t.uploaded());  // drawable without Apply
    EXPECT_TRUE(t.isReadable());

    t.apply(false, true);
    EXPECT_FALSE(t.isReadable());
    EXPECT_TRUE(t.pixels().empty());
    EXPECT_TRUE(t.encodeToPng().empty());
    EXPECT_EQ(t.width(), 5);
    EXPECT_EQ(t.height(), 3);
  }
}

TEST(Texture, DecodesJpeg) {
  ByteBuffer jpeg;
  ByteBuffer pixels = picture(16, 8, 3);
  ASSERT_TRUE(stbi_write_jpg_to_func(append, &jpeg, 16, 8, 3, pixels.data(), 90));
  Texture t(2, 2, TextureFormat::RGB565, false);
  ASSERT_TRUE(t.loadImage(jpeg));
  EXPECT_EQ(t.width(), 16);
  EXPECT_EQ(t.height(), 8);
  EXPECT_EQ(t.format(), TextureFormat::RGB24);
  // JPEG is lossy, so the size of the pixel data is checked and not its values.
  EXPECT_EQ(t.pixels().size(), 16u * 8 * 3);
}

TEST(Texture, BadPicturesLeaveTheTextureUnchanged) {
  ByteBuffer good = png(4, 4, 3);
  // The first half still begins with the PNG signature, so this case fails for its missing data
  // and not for an unknown format.
  ByteBuffer truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
  std::vector<std::pair<std::string, ByteBuffer>> cases = {
      {"empty", {}},
      {"text", ByteBuffer{'h', 'e', 'l', 'l', 'o'}},
      {"truncated", truncated},
      {"too wide", withPngWidth(png(1, 1, 3), Texture::MAXIMUM_SIZE + 1)},
      {"zero width", withPngWidth(png(1, 1, 3), 0)},
  };
  for (auto& [name, bytes] : cases) {
    Texture t(2, 2, TextureFormat::RGB565, false);
    EXPECT_FALSE(t.loadImage(bytes)) << name;
    EXPECT_EQ(t.width(), 2) << name;
    EXPECT_EQ(t.height(), 2) << name;
    EXPECT_EQ(t.format(), TextureFormat::RGB565) << name;
    // Eight zero bytes are the 2x2 start pixels, which shows that a failed decode wrote nothing
    // into them.
    EXPECT_EQ(t.pixels(), ByteBuffer(8, 0)) << name;
    EXPECT_TRUE(t.isReadable()) << name;
  }
}

TEST(Texture, SizesAndMipLevels) {
  // The longer side sets the count: 256 halves eight times to reach 1, which makes nine levels.
  EXPECT_EQ(Texture(256, 16, TextureFormat::RGBA32, true).mipmapCount(), 9);
  EXPECT_EQ(Texture(1, 1, TextureFormat::RGBA32, true).mipmapCount(), 1);
  EXPECT_EQ(Texture(256, 16, TextureFormat::RGBA32, false).mipmapCount(), 1);
  // Rows are packed without padding: 3 * 5 pixels * 3 bytes = 45.
  EXPECT_EQ(Texture(3, 5, TextureFormat::RGB24, false).pixels().size(), 45u);
  for (auto [w, h] : {std::pair{0, 2}, {2, -1}, {Texture::MAXIMUM_SIZE + 1, 1}})
    EXPECT_THROW(Texture(w, h, TextureFormat::RGB565, false), HostError) << w << "x" << h;

  Texture t(2, 2, TextureFormat::RGB565, true);
  ASSERT_TRUE(t.loadImage(png(64, 4, 4)));
  EXPECT_EQ(t.mipmapCount(), 7);  // the chain follows the picture's size
}

TEST(Texture, EncodesItsPixelsAsPng) {
  Texture t(2, 2, TextureFormat::RGB565, false);
  ASSERT_TRUE(t.loadImage(png(7, 3, 4)));
  Texture back(2, 2, TextureFormat::RGB565, false);
  ASSERT_TRUE(back.loadImage(t.encodeToPng()));
  EXPECT_EQ(back.pixels(), t.pixels());

  Texture flat(2, 1, TextureFormat::RGB565, false);  // all-black 565 pixels
  // The same target is loaded a second time, so its earlier 7x3 RGBA picture must be replaced in
  // full. Two 565 pixels come back as three bytes each, six in all.
  ASSERT_TRUE(back.loadImage(flat.encodeToPng()));
  EXPECT_EQ(back.format(), TextureFormat::RGB24);
  EXPECT_EQ(back.pixels(), ByteBuffer(6, 0));
}
