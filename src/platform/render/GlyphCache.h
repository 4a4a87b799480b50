// Glyphs of one font file rasterized by FreeType at the pixel size they are drawn at: metrics for
// layout, 8-bit coverage for drawing, kept per size and style so that a text drawn again costs no
// rasterizing. Bounded: past its budget the cache starts again (call trim() between texts, never
// while holding a Glyph). Main thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace render {

enum GlyphStyle : uint8_t { Plain = 0, Bold = 1, Italic = 2 };

struct Glyph {
  int advance = 0;       // pixels from this pen position to the next
  int left = 0, top = 0; // the bitmap's top-left corner from the pen position on the baseline (y down)
  int width = 0, height = 0;
  bool rasterized = false;
  std::vector<uint8_t> coverage;  // width * height, rows from the top
};

struct LineMetrics {
  int ascent = 0;      // baseline below the line's top
  int lineHeight = 0;  // from one line's top to the next
};

class GlyphCache {
 public:
  // Throws engine::HostError when the font cannot be opened.
  explicit GlyphCache(const std::string& fontFile);
  ~GlyphCache();
  GlyphCache(const GlyphCache&) = delete;
  GlyphCache& operator=(const GlyphCache&) = delete;

  LineMetrics metrics(int pixelSize);
  // The glyph's metrics; its coverage only once rasterize() asked for it.
  const Glyph& metricsOf(int pixelSize, char32_t code, uint8_t style);
  const Glyph& rasterize(int pixelSize, char32_t code, uint8_t style);
  // Forgets every glyph when the cache holds more than its budget.
  void trim();

  size_t glyphCount() const { return glyphs_.size(); }
  size_t coverageBytes() const { return coverageBytes_; }
  static constexpr size_t COVERAGE_BUDGET = 48u << 20;
  static constexpr size_t GLYPH_BUDGET = 200000;

 private:
  struct Face;
  Glyph& load(int pixelSize, char32_t code, uint8_t style, bool render);
  std::unique_ptr<Face> face_;
  std::unordered_map<uint64_t, Glyph> glyphs_;
  std::unordered_map<int, LineMetrics> metrics_;
  size_t coverageBytes_ = 0;
};

}  // namespace render
