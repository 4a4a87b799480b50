/*
 * Holds one pixel buffer that serves as both the script-readable copy and the uploaded copy; two
 * flags decide which accessors may see it. Pixels come from a decoded picture or from single
 * writes, and a revision number tells a renderer when to fetch them again. Dropping readability
 * blocks pixel writes, apply and PNG encoding until another picture is loaded.
 */
#include "platform/engine/Texture.h"

#include <stb/stb_image_write.h>

#include <string>

#include "platform/engine/HostError.h"
#include "platform/engine/Log.h"
#include "platform/engine/picture/Picture.h"

namespace engine {
namespace {

bool validSize(int width, int height) {
  return width >= 1 && height >= 1 && width <= Texture::MAXIMUM_SIZE && height <= Texture::MAXIMUM_SIZE;
}

// Callback for the PNG writer, which hands over its output in pieces; context is the ByteBuffer
// that collects them.
void appendBytes(void* context, void* data, int size) {
  auto* out = static_cast<ByteBuffer*>(context);
  auto* bytes = static_cast<const uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

static_assert(Texture::MAXIMUM_SIZE == picture::MAXIMUM_SIDE);

}  // namespace

Texture::Texture(int width, int height, TextureFormat format, bool mipChain)
    : width_(width), height_(height), format_(format), mipChain_(mipChain) {
  if (!validSize(width, height))
    throw HostError("Texture size " + std::to_string(width) + "x" + std::to_string(height) + " is out of range");
  mipmapCount_ = mipLevels(width, height, mipChain);
  pixels_.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(bytesPerPixel(format)), 0);
}

const ByteBuffer& Texture::noPixels() {
  // Static, so that the reference returned by pixels() or uploadedPixels() stays valid after the
  // call.
  static const ByteBuffer empty;
  return empty;
}

bool Texture::setPixel(int x, int y, const Color& color) {
  if (!readable_ || x < 0 || y < 0 || x >= width_ || y >= height_) return false;
  // Clamps to 0..1 and rounds to the nearest byte: 0.5 gives 127.5 + 0.5, so 128.
  auto channel = [](float v) { return static_cast<uint8_t>(v <= 0 ? 0 : v >= 1 ? 255 : v * 255.0f + 0.5f); };
  // The picture's rows are stored top row first; scripts count y from the bottom row.
  size_t at = (static_cast<size_t>(height_ - 1 - y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) *
              static_cast<size_t>(bytesPerPixel(format_));
  uint8_t* p = pixels_.data() + at;
  switch (format_) {
    // RGBA32 differs from RGB24 by its fourth byte alone, so it stores alpha and shares the rest.
    case TextureFormat::RGBA32: p[3] = channel(color.a); [[fallthrough]];
    case TextureFormat::RGB24:
      p[0] = channel(color.r);
      p[1] = channel(color.g);
      p[2] = channel(color.b);
      break;
    case TextureFormat::RGB565: {
      // Packs 5 bits of red, 6 of green and 5 of blue, low byte first. Red 1, green 0.5, blue 0
      // gives 31 << 11 | 32 << 5 = 0xFC00, stored as 00 FC. encodeToPng reads the same byte order.
      unsigned v = (channel(color.r) >> 3) << 11 | (channel(color.g) >> 2) << 5 | channel(color.b) >> 3;
      p[0] = static_cast<uint8_t>(v);
      p[1] = static_cast<uint8_t>(v >> 8);
      break;
    }
  }
  return true;
}

int Texture::bytesPerPixel(TextureFormat format) {
  switch (format) {
    case TextureFormat::RGB565: return 2;
    case TextureFormat::RGB24: return 3;
    case TextureFormat::RGBA32: return 4;
  }
  return 4;
}

int Texture::mipLevels(int width, int height, bool mipChain) {
  if (!mipChain) return 1;
  int levels = 1;
  // Halves the longer side down to 1: 256x64 takes eight halvings, which makes 9 levels.
  for (int side = width > height ? width : height; side > 1; side /= 2) ++levels;
  return levels;
}

bool Texture::loadImage(const ByteBuffer& bytes, int64_t maxPixels) {
  picture::Picture decoded;
  try {
    // Decodes into a local picture, so a HostError leaves the texture's size, format and pixels as
    // they were.
    decoded = picture::decode(bytes.data(), bytes.size(), maxPixels);
  } catch (const HostError& e) {
    Log::warning(e.what());
    return false;
  }
  width_ = decoded.width;
  height_ = decoded.height;
  format_ = decoded.channels == 4 ? TextureFormat::RGBA32 : TextureFormat::RGB24;
  mipmapCount_ = mipLevels(width_, height_, mipChain_);
  pixels_ = std::move(decoded.pixels);
  readable_ = true;
  // A loaded picture is drawable at once, as games expect; Apply is needed only after SetPixel.
  uploaded_ = true;
  ++revision_;
  return true;
}

void Texture::apply(bool /*updateMipmaps*/, bool makeNoLongerReadable) {
  // There is no GPU here: the pixels stay as the uploaded copy, unreachable once no longer readable.
  if (!readable_) return;
  uploaded_ = true;
  ++revision_;
  // The buffer itself is kept, because uploadedPixels() still returns it.
  if (makeNoLongerReadable) readable_ = false;
}

ByteBuffer Texture::encodeToPng() const {
  ByteBuffer png;
  if (!readable_) return png;
  int channels = format_ == TextureFormat::RGBA32 ? 4 : 3;
  const uint8_t* data = pixels_.data();
  ByteBuffer expanded;
  if (format_ == TextureFormat::RGB565) {
    // The PNG writer knows 8-bit channels only.
    expanded.resize(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 3);
    for (size_t i = 0, n = expanded.size() / 3; i < n; ++i) {
      unsigned v = pixels_[2 * i] | (pixels_[2 * i + 1] << 8);
      // Stretches 5 or 6 bits to the full byte range: 31 becomes 255, and 16 becomes 131.
      expanded[3 * i] = static_cast<uint8_t>(((v >> 11) & 31) * 255 / 31);
      expanded[3 * i + 1] = static_cast<uint8_t>(((v >> 5) & 63) * 255 / 63);
      expanded[3 * i + 2] = static_cast<uint8_t>((v & 31) * 255 / 31);
    }
    data = expanded.data();
  }
  // The last argument is the row stride; rows are packed without padding, so 10 RGB pixels take 30
  // bytes.
  stbi_write_png_to_func(appendBytes, &png, width_, height_, channels, data, width_ * channels);
  return png;
}

}  // namespace engine
