// Screen pictures as PNG through libpng: the frame's RGBA pixels written as 8-bit RGB (the screen
// is opaque), unfiltered, at deflate level 3. Measured on a 1280x720 game screen, that is under half
// the time zlib takes at level 6 over the same pixels, for a file within a tenth of its size; the
// adaptive filters cost three times as much for a larger file on such pictures.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace render {

constexpr int SCREEN_PNG_LEVEL = 3;  // keep within 1-6: above it the time grows faster than the file shrinks

// "" with the file's bytes in out, else why not. rgba holds height rows of width * 4 bytes.
std::string encodeScreenPng(const uint8_t* rgba, int width, int height, std::vector<uint8_t>& out);

}  // namespace render
