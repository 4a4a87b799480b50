// Textures: a pixel picture in memory with its format and mip levels, filled by decoding a PNG or
// JPEG picture and uploaded with apply(). After an upload that drops the readable copy only the size,
// the format and the mip levels stay. Rows are stored top row first. Main thread only.
#pragma once
#include <cstdint>

#include "platform/engine/Bytes.h"

namespace engine {

enum class TextureFormat { RGB565, RGB24, RGBA32 };

class Texture {
 public:
  // Larger pictures are refused, as a broken or hostile file would otherwise ask for gigabytes.
  static constexpr int MaximumSize = 16384;

  // Throws HostError for a size outside 1..MaximumSize.
  Texture(int width, int height, TextureFormat format, bool mipChain);

  int width() const { return width_; }
  int height() const { return height_; }
  TextureFormat format() const { return format_; }
  int mipmapCount() const { return mipmapCount_; }
  static int bytesPerPixel(TextureFormat format);

  // Decodes a PNG or JPEG picture into the texture: the texture takes the picture's size and becomes
  // RGBA32 (picture with alpha) or RGB24. False, and the texture unchanged, for bytes that are no
  // such picture or one larger than MaximumSize in either direction.
  bool loadImage(const ByteBuffer& bytes);

  // Uploads the pixels; makeNoLongerReadable drops the readable copy for good.
  void apply(bool updateMipmaps = true, bool makeNoLongerReadable = false);
  bool uploaded() const { return uploaded_; }
  bool isReadable() const { return readable_; }
  // The readable copy, width × height × bytesPerPixel bytes; empty once no longer readable.
  const ByteBuffer& pixels() const { return pixels_; }

  // The readable copy as a PNG file's bytes; empty when the texture is no longer readable.
  ByteBuffer encodeToPng() const;

 private:
  static int mipLevels(int width, int height, bool mipChain);

  int width_;
  int height_;
  TextureFormat format_;
  bool mipChain_;
  int mipmapCount_;
  bool uploaded_ = false;
  bool readable_ = true;
  ByteBuffer pixels_;
};

}  // namespace engine
