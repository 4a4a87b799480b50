#include "platform/render/GlyphCache.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_SIZES_H
#include FT_SYNTHESIS_H

#include <cstring>

#include "platform/engine/HostError.h"

namespace render {
namespace {

int pixels(FT_Pos v26_6) { return static_cast<int>((v26_6 + 32) >> 6); }

uint64_t key(int pixelSize, char32_t code, uint8_t style) {
  return static_cast<uint64_t>(code) | static_cast<uint64_t>(style) << 21 | static_cast<uint64_t>(pixelSize) << 24;
}

}  // namespace

// One FT_Size per pixel size, so that switching sizes between texts does not rescale the face.
struct GlyphCache::Face {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  std::unordered_map<int, FT_Size> sizes;
  int active = 0;

  ~Face() {
    if (face) FT_Done_Face(face);  // also its sizes
    if (library) FT_Done_FreeType(library);
  }

  void use(int pixelSize) {
    if (active == pixelSize) return;
    auto [it, fresh] = sizes.try_emplace(pixelSize, nullptr);
    if (fresh) {
      if (FT_New_Size(face, &it->second) != 0) throw engine::HostError("cannot size the font");
      FT_Activate_Size(it->second);
      FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize));
    } else {
      FT_Activate_Size(it->second);
    }
    active = pixelSize;
  }
};

GlyphCache::GlyphCache(const std::string& fontFile) : face_(std::make_unique<Face>()) {
  if (FT_Init_FreeType(&face_->library) != 0) throw engine::HostError("cannot start the font rasterizer");
  if (FT_New_Face(face_->library, fontFile.c_str(), 0, &face_->face) != 0)
    throw engine::HostError("cannot load the font " + fontFile);
  FT_Select_Charmap(face_->face, FT_ENCODING_UNICODE);
}

GlyphCache::~GlyphCache() = default;

LineMetrics GlyphCache::metrics(int pixelSize) {
  auto it = metrics_.find(pixelSize);
  if (it != metrics_.end()) return it->second;
  face_->use(pixelSize);
  const FT_Size_Metrics& m = face_->face->size->metrics;
  LineMetrics lm{pixels(m.ascender), pixels(m.height)};
  if (lm.lineHeight < 1) lm.lineHeight = pixelSize;
  return metrics_[pixelSize] = lm;
}

const Glyph& GlyphCache::metricsOf(int pixelSize, char32_t code, uint8_t style) {
  return load(pixelSize, code, style, false);
}

const Glyph& GlyphCache::rasterize(int pixelSize, char32_t code, uint8_t style) {
  return load(pixelSize, code, style, true);
}

Glyph& GlyphCache::load(int pixelSize, char32_t code, uint8_t style, bool render) {
  auto [it, fresh] = glyphs_.try_emplace(key(pixelSize, code, style));
  Glyph& g = it->second;
  if (!fresh && (g.rasterized || !render)) return g;
  face_->use(pixelSize);
  FT_Face face = face_->face;
  // A character the font lacks draws as its missing-glyph box, as every text engine shows it.
  FT_UInt index = FT_Get_Char_Index(face, code);
  // Layout needs only the advance, which the font's metrics give without loading the outline
  // (light hinting leaves advances as they are); emboldening widens it, so bold glyphs are loaded.
  FT_Fixed advance = 0;
  if (!render && !(style & Bold) && FT_Get_Advance(face, index, FT_LOAD_TARGET_LIGHT, &advance) == 0) {
    g.advance = static_cast<int>((advance + 0x8000) >> 16);
    return g;
  }
  if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_LIGHT) != 0) {
    g.rasterized = true;  // nothing to draw, no second try
    return g;
  }
  FT_GlyphSlot slot = face->glyph;
  if (style & Bold) FT_GlyphSlot_Embolden(slot);
  if (style & Italic) FT_GlyphSlot_Oblique(slot);
  // A glyph keeps the advance it was laid out with.
  if (fresh) g.advance = pixels(slot->advance.x);
  if (!render) return g;
  g.rasterized = true;
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return g;
  const FT_Bitmap& b = slot->bitmap;
  if (b.pixel_mode != FT_PIXEL_MODE_GRAY || b.width == 0 || b.rows == 0 || b.pitch < static_cast<int>(b.width)) return g;
  g.left = slot->bitmap_left;
  g.top = -slot->bitmap_top;
  g.width = static_cast<int>(b.width);
  g.height = static_cast<int>(b.rows);
  g.coverage.resize(static_cast<size_t>(g.width) * static_cast<size_t>(g.height));
  for (int y = 0; y < g.height; ++y)
    std::memcpy(g.coverage.data() + static_cast<size_t>(y) * b.width, b.buffer + static_cast<ptrdiff_t>(y) * b.pitch, b.width);
  coverageBytes_ += g.coverage.size();
  return g;
}

void GlyphCache::trim() {
  if (coverageBytes_ <= COVERAGE_BUDGET && glyphs_.size() <= GLYPH_BUDGET) return;
  glyphs_.clear();
  coverageBytes_ = 0;
}

}  // namespace render
