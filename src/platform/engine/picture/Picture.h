// Pictures from outside (PNG and JPEG files) decoded to 8-bit RGB or RGBA pixels, top row first.
// Decoding is bounded: a picture whose width × height passes the caller's limit is refused from its
// header, before its pixels are allocated, and a cut or corrupt file is an error, never a partial
// picture.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/engine/Bytes.h"

namespace engine::picture {

// 8192 × 8192: a larger picture is a mistake or an attack on a phone-sized game.
inline constexpr int64_t DEFAULT_MAX_PIXELS = int64_t{8192} * 8192;
// No side may pass what a texture can hold, whatever the pixel limit.
inline constexpr uint32_t MAXIMUM_SIDE = 16384;

struct Picture {
  int width = 0;
  int height = 0;
  int channels = 0;   // 3 (RGB) or 4 (RGBA)
  ByteBuffer pixels;  // width × height × channels bytes
};

// Throws HostError with a text that names why the picture was not loaded.
Picture decode(const uint8_t* data, size_t size, int64_t maxPixels);

// The formats' own decoders, behind decode.
Picture decodePng(const uint8_t* data, size_t size, int64_t maxPixels);
Picture decodeJpeg(const uint8_t* data, size_t size, int64_t maxPixels);

// Throws the refusal when width × height is over maxPixels or a side over MAXIMUM_SIDE.
void checkSize(uint32_t width, uint32_t height, int64_t maxPixels);
// A picture of that size, its pixels allocated (zeroed); throws when memory runs out.
Picture allocate(uint32_t width, uint32_t height, int channels);
// Throws "picture not loaded: broken FORMAT picture (why)".
[[noreturn]] void broken(const char* format, const char* why);

}  // namespace engine::picture
