/*
 * Picks the decoder for a picture by its first bytes, and holds the steps that both decoders
 * share. Each decoder reads its header, passes the size through checkSize and only then calls
 * allocate, so a refused picture costs no pixel memory.
 */
#include "platform/engine/picture/Picture.h"

#include <cstring>
#include <new>

#include "platform/engine/HostError.h"

namespace engine::picture {

void checkSize(uint32_t width, uint32_t height, int64_t maxPixels) {
  std::string size = std::to_string(width) + "x" + std::to_string(height);
  if (width == 0 || height == 0) throw HostError("picture not loaded: its size is " + size);
  if (width > MAXIMUM_SIDE || height > MAXIMUM_SIDE)
    throw HostError("picture refused: " + size + " has a side over " + std::to_string(MAXIMUM_SIDE) + " pixels");
  // A picture exactly at the limit passes: with the default of 67108864 pixels, 16384x4096 is
  // loaded and 16384x8192 is refused though neither side is too long.
  if (int64_t{width} * int64_t{height} > maxPixels)
    throw HostError("picture refused: " + size + " is over the limit of " + std::to_string(maxPixels) + " pixels");
}

Picture allocate(uint32_t width, uint32_t height, int channels) {
  Picture p;
  p.width = static_cast<int>(width);
  p.height = static_cast<int>(height);
  p.channels = channels;
  try {
    p.pixels.resize(size_t{width} * size_t{height} * static_cast<size_t>(channels));
  } catch (const std::bad_alloc&) {
    throw HostError("picture not loaded: no memory for " + std::to_string(width) + "x" + std::to_string(height) + " pixels");
  }
  return p;
}

void broken(const char* format, const char* why) {
  throw HostError(std::string("picture not loaded: broken ") + format + " picture (" + why + ")");
}

Picture decode(const uint8_t* data, size_t size, int64_t maxPixels) {
  static const uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // The size is compared first, so that data shorter than the signature is not read past its end.
  if (size >= sizeof png && std::memcmp(data, png, sizeof png) == 0) return decodePng(data, size, maxPixels);
  if (size >= 3 && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff) return decodeJpeg(data, size, maxPixels);
  throw HostError("picture not loaded: " + std::to_string(size) + " bytes that are neither PNG nor JPEG");
}

}  // namespace engine::picture
