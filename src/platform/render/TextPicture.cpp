/*
 * Turns placed glyphs into one block of pixels in two passes over the same list. The first cuts
 * each glyph's box to the clip and finds the smallest rectangle around what remains; the second
 * fills a zeroed buffer of that size, with coverage times colour alpha as the pixel's alpha. A
 * layout with nothing inside the clip gives an empty picture.
 */
#include "platform/render/TextPicture.h"

#include <algorithm>
#include <cmath>

#include "platform/render/GlyphCache.h"

namespace render {
namespace {

uint32_t channel(float v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

ClipBox boxOf(const Glyph& g, const PlacedGlyph& p) {
  return {p.x + g.left, p.y + g.top, p.x + g.left + g.width, p.y + g.top + g.height};
}

ClipBox intersect(const ClipBox& a, const ClipBox& b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

}  // namespace

TextPicture paintText(GlyphCache& glyphs, int fontSize, const TextLayout& layout, const ClipBox& clip,
                      const ChannelShifts& shifts) {
  TextPicture out;
  // Starts inside out so that min and max take over the first box unchanged: a clip of 0..100
  // starts as 100..0, and a glyph at 10..20 makes it 10..20.
  ClipBox bounds{clip.x1, clip.y1, clip.x0, clip.y0};  // grows from empty
  for (const PlacedGlyph& p : layout.glyphs) {
    ClipBox b = intersect(boxOf(glyphs.rasterize(fontSize, p.code, p.style), p), clip);
    if (b.empty()) continue;
    bounds = {std::min(bounds.x0, b.x0), std::min(bounds.y0, b.y0), std::max(bounds.x1, b.x1), std::max(bounds.y1, b.y1)};
  }
  if (bounds.empty()) return out;
  out.x = bounds.x0, out.y = bounds.y0, out.width = bounds.x1 - bounds.x0, out.height = bounds.y1 - bounds.y0;
  out.pixels.assign(static_cast<size_t>(out.width) * static_cast<size_t>(out.height), 0);
  const uint32_t alphaMask = 0xFFu << shifts.a;
  for (const PlacedGlyph& p : layout.glyphs) {
    const Glyph& g = glyphs.rasterize(fontSize, p.code, p.style);
    // Bounds contains each box the first pass kept, so cutting to it loses nothing and keeps the
    // row offsets below within pixels.
    const ClipBox b = intersect(boxOf(g, p), bounds);
    if (b.empty()) continue;
    const engine::Color& c = layout.colors[p.color];
    const uint32_t rgb = channel(c.r) << shifts.r | channel(c.g) << shifts.g | channel(c.b) << shifts.b;
    const uint32_t alpha = channel(c.a);
    if (alpha == 0) continue;
    for (int y = b.y0; y < b.y1; ++y) {
      const uint8_t* cover = g.coverage.data() + static_cast<size_t>(y - p.y - g.top) * static_cast<size_t>(g.width) +
                             static_cast<size_t>(b.x0 - p.x - g.left);
      uint32_t* row = out.pixels.data() + static_cast<size_t>(y - out.y) * static_cast<size_t>(out.width) +
                      static_cast<size_t>(b.x0 - out.x);
      for (int x = 0; x < b.x1 - b.x0; ++x) {
        // Adding 127 rounds to the nearest: coverage 100 with alpha 150 gives 15127 / 255 = 59,
        // where plain division would give 58.
        const uint32_t a = (cover[x] * alpha + 127) / 255;
        // Where glyphs overlap the stronger one wins: no seams, no darkened edges.
        if (a > ((row[x] & alphaMask) >> shifts.a)) row[x] = rgb | a << shifts.a;
      }
    }
  }
  return out;
}

}  // namespace render
