#include "platform/render/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/engine/Utf8.h"
#include "platform/render/GlyphCache.h"
#include "platform/render/RichText.h"

namespace render {
namespace {

struct Char {
  char32_t code;
  uint32_t color;
  int advance;
  uint8_t style;
};

struct Line {
  size_t begin, end;  // [begin, end) of the characters
  int width;          // without the spaces it ends with
};

bool isSpace(char32_t c) { return c == ' ' || c == '\t' || c == 0x3000; }

// Punctuation that a CJK line never begins with, so a break before it moves back one character.
bool noLineStart(char32_t c) {
  switch (c) {
    case 0x3001: case 0x3002: case 0xFF0C: case 0xFF0E: case 0xFF01: case 0xFF1F: case 0xFF1A:
    case 0xFF1B: case 0xFF09: case 0x300D: case 0x300F: case 0x3011: case 0x3009: case 0x300B:
    case ',': case '.': case '!': case '?': case ':': case ';': case ')':
      return true;
    default:
      return false;
  }
}

// The text's characters with their style and advance; "\r" is dropped so "\r\n" ends a line once.
std::vector<Char> characters(GlyphCache& glyphs, const TextRequest& r, std::vector<engine::Color>& colors) {
  std::vector<Char> out;
  out.reserve(r.text.size());
  const int tab = glyphs.metricsOf(r.fontSize, ' ', Plain).advance * 4;
  for (const TextRun& run : parseRichText(r.text)) {
    engine::Color c = run.color ? engine::Color{run.color->r, run.color->g, run.color->b, run.color->a * r.color.a} : r.color;
    const auto colorIndex = static_cast<uint32_t>(colors.size());
    colors.push_back(c);
    const uint8_t style = static_cast<uint8_t>((run.bold ? Bold : Plain) | (run.italic ? Italic : Plain));
    for (size_t pos = 0; pos < run.text.size();) {
      char32_t code = engine::Utf8::next(run.text, pos);
      if (code == '\r') continue;
      int advance = code == '\n' ? 0 : code == '\t' ? tab : glyphs.metricsOf(r.fontSize, code, style).advance;
      out.push_back({code, colorIndex, advance, style});
    }
  }
  return out;
}

// Greedy breaking: the line grows until a character would pass the width, then ends at the last
// break opportunity in it (or before that character when there is none: a word wider than the
// rectangle breaks where it must).
std::vector<Line> breakLines(const std::vector<Char>& chars, bool wrap, int maxWidth) {
  std::vector<Line> lines;
  size_t start = 0;
  int width = 0, visible = 0;  // of [start, i); visible leaves out trailing spaces
  size_t breakAt = 0;          // 0 or <= start: none in this line
  int widthAtBreak = 0, visibleAtBreak = 0;
  auto endLine = [&](size_t end, int lineWidth) { lines.push_back({start, end, lineWidth}); };
  for (size_t i = 0; i < chars.size(); ++i) {
    const Char& c = chars[i];
    if (c.code == '\n') {
      endLine(i, visible);
      start = i + 1, width = visible = 0;
      continue;
    }
    const bool space = isSpace(c.code);
    if (wrap && !space && i > start && width + c.advance > maxWidth) {
      if (breakAt > start) {
        endLine(breakAt, visibleAtBreak);
        start = breakAt;
        width -= widthAtBreak;
        visible = visible > widthAtBreak ? visible - widthAtBreak : 0;
      }
      if (i > start && width + c.advance > maxWidth) {
        endLine(i, visible);
        start = i, width = visible = 0;
      }
    }
    if (breaksAnywhere(c.code) && i > start && !noLineStart(c.code)) {
      breakAt = i, widthAtBreak = width, visibleAtBreak = visible;
    }
    width += c.advance;
    if (!space) visible = width;
    const bool nextMayStart = i + 1 >= chars.size() || !noLineStart(chars[i + 1].code);
    if ((space || breaksAnywhere(c.code)) && nextMayStart) {
      breakAt = i + 1, widthAtBreak = width, visibleAtBreak = visible;
    }
  }
  endLine(chars.size(), visible);
  return lines;
}

int placed(float v) { return static_cast<int>(std::lround(v)); }

}  // namespace

bool breaksAnywhere(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) ||    // CJK radicals, punctuation, kana, ideographs
         (c >= 0xAC00 && c <= 0xD7AF) ||    // hangul syllables
         (c >= 0xF900 && c <= 0xFAFF) ||    // compatibility ideographs
         (c >= 0xFF00 && c <= 0xFFEF) ||    // full-width forms
         (c >= 0x20000 && c <= 0x3FFFF);    // supplementary ideographs
}

engine::Rect saneRect(const engine::Rect& r) {
  auto sane = [](float v) { return std::isfinite(v) ? std::clamp(v, -LARGEST_COORDINATE, LARGEST_COORDINATE) : 0.0f; };
  return {sane(r.x), sane(r.y), sane(r.width), sane(r.height)};
}

TextLayout layoutText(GlyphCache& glyphs, const TextRequest& r, const ClipBox& clip) {
  TextLayout out;
  const std::vector<Char> chars = characters(glyphs, r, out.colors);
  const int maxWidth = static_cast<int>(std::floor(std::abs(r.rect.width)));
  const std::vector<Line> lines = breakLines(chars, r.wrap, maxWidth);
  out.lines = static_cast<int>(lines.size());
  const LineMetrics m = glyphs.metrics(r.fontSize);
  const int column = static_cast<int>(r.alignment) % 3, row = static_cast<int>(r.alignment) / 3;
  const float height = static_cast<float>(m.lineHeight) * static_cast<float>(lines.size());
  const int top = placed(r.rect.y + (r.rect.height - height) * static_cast<float>(row) / 2.0f);
  // A glyph may reach past its cell by about its size (italic, bold, tall accents).
  const int margin = r.fontSize;
  for (size_t li = 0; li < lines.size(); ++li) {
    const Line& line = lines[li];
    const int lineTop = top + static_cast<int>(li) * m.lineHeight;
    if (lineTop + m.lineHeight + margin <= clip.y0) continue;
    if (lineTop - margin >= clip.y1) break;
    int x = placed(r.rect.x + (r.rect.width - static_cast<float>(line.width)) * static_cast<float>(column) / 2.0f);
    const int baseline = lineTop + m.ascent;
    for (size_t i = line.begin; i < line.end; ++i) {
      const Char& c = chars[i];
      if (!isSpace(c.code) && c.code >= 0x20 && x + c.advance + margin > clip.x0 && x - margin < clip.x1)
        out.glyphs.push_back({c.code, c.color, x, baseline, c.style});
      x += c.advance;
      if (x - margin >= clip.x1) break;  // advances never go back
    }
  }
  return out;
}

}  // namespace render
