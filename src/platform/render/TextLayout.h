// Lays out a text widget's rich text: lines end at "\n" and, when wrapping, at word boundaries (CJK
// text between any two characters) before they pass the rectangle's width; each line is placed in
// the rectangle by the widget's anchor. Only glyphs that can reach the clip rectangle are kept.
// Linear in the text's length, tags included.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/engine/Text.h"
#include "platform/engine/Vector.h"

namespace render {

class GlyphCache;

struct PlacedGlyph {
  char32_t code;
  uint32_t color;  // index into TextLayout::colors
  int x, y;        // the pen on the baseline, screen pixels
  uint8_t style;   // GlyphStyle bits
};

struct TextLayout {
  std::vector<PlacedGlyph> glyphs;
  std::vector<engine::Color> colors;
  int lines = 0;
};

struct TextRequest {
  std::string_view text;
  int fontSize = 24;
  engine::Rect rect;
  engine::Alignment alignment = engine::Alignment::UpperLeft;
  bool wrap = true;
  engine::Color color{1, 1, 1, 1};  // of runs without a colour tag; the alpha scales the tags' too
};

struct ClipBox {
  int x0, y0, x1, y1;  // x1, y1 past the last pixel
  bool empty() const { return x0 >= x1 || y0 >= y1; }
};

// request.rect must be sane (saneRect).
TextLayout layoutText(GlyphCache& glyphs, const TextRequest& request, const ClipBox& clip);

// A script's rect with what pixel arithmetic cannot take (NaN, infinities, sizes beyond any
// screen) made 0 or clamped to +-LARGEST_COORDINATE.
engine::Rect saneRect(const engine::Rect& rect);
constexpr float LARGEST_COORDINATE = 1 << 24;

// Characters between which a line may break even without a space: CJK ideographs, kana, hangul,
// full-width forms.
bool breaksAnywhere(char32_t c);

}  // namespace render
