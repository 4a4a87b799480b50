// Paints laid-out glyphs into 32-bit pixels with alpha, cut to the clip rectangle and no larger than
// the glyphs' bounding box, ready to be uploaded as one texture.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/render/TextLayout.h"

namespace render {

// Where the channels sit in a pixel (bit shifts), from the texture's pixel format.
struct ChannelShifts {
  int r = 0, g = 8, b = 16, a = 24;
};

struct TextPicture {
  int x = 0, y = 0, width = 0, height = 0;  // on the screen; empty when nothing is visible
  std::vector<uint32_t> pixels;             // width * height, rows from the top
};

TextPicture paintText(GlyphCache& glyphs, int fontSize, const TextLayout& layout, const ClipBox& clip,
                      const ChannelShifts& shifts);

}  // namespace render
