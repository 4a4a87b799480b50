// Textures: a pixel picture in memory with its format and mip levels, filled by decoding a PNG or
// JPEG picture (drawable at once) or pixel by pixel, then uploaded with apply(). An upload that drops
// the readable copy keeps the pixels as the uploaded (drawable) copy only. Rows are stored top row
// first. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "platform/engine/Bytes.h"
#include "platform/engine/Live.h"
#include "platform/engine/Vector.h"

namespace engine {

enum class TextureFormat { RGB565, RGB24, RGBA32 };

class Texture : public Live<Texture> {
 public:
  // Larger pictures are refused, as a broken or hostile file would otherwise ask for gigabytes.
  static constexpr int MAXIMUM_SIZE = 16384;

  // Throws HostError for a size outside 1..MAXIMUM_SIZE.
  Texture(int width, int height, TextureFormat format, bool mipChain);

  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }

  int width() const { return width_; }
  int height() const { return height_; }
  TextureFormat format() const { return format_; }
  int mipmapCount() const { return mipmapCount_; }
  static int bytesPerPixel(TextureFormat format);

  // Decodes a PNG or JPEG picture into the texture: the texture takes the picture's size and becomes
  // RGBA32 (picture with alpha) or RGB24. False, with a warning in the log that names why, and the
  // texture unchanged, for bytes that are no such picture, a cut or corrupt one, or one of more
  // than maxPixels pixels (refused before decoding) or larger than MAXIMUM_SIZE in either direction.
  bool loadImage(const ByteBuffer& bytes, int64_t maxPixels);

  // Writes one pixel of the readable copy (components 0..1); y counts from the bottom row, as texture
  // coordinates do. Seen once applied. False outside the
  // texture or when it is no longer readable.
  bool setPixel(int x, int y, const Color& color);

  // Uploads the pixels; makeNoLongerReadable drops the readable copy for good.
  void apply(bool updateMipmaps = true, bool makeNoLongerReadable = false);
  bool uploaded() const { return uploaded_; }
  bool isReadable() const { return readable_; }
  // The readable copy, width × height × bytesPerPixel bytes; empty once no longer readable.
  const ByteBuffer& pixels() const { return readable_ ? pixels_ : noPixels(); }
  // What a renderer draws: the pixels of the last upload, and a number that changes with each one.
  const ByteBuffer& uploadedPixels() const { return uploaded_ ? pixels_ : noPixels(); }
  uint64_t revision() const { return revision_; }
  // Bytes the texture holds in memory.
  int64_t memorySize() const { return static_cast<int64_t>(pixels_.size()); }

  // The readable copy as a PNG file's bytes; empty when the texture is no longer readable.
  ByteBuffer encodeToPng() const;

 private:
  static int mipLevels(int width, int height, bool mipChain);
  static const ByteBuffer& noPixels();

  std::string name_;
  uint64_t revision_ = 0;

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
