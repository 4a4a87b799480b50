#include "platform/render/TextTextures.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/render/GlyphCache.h"
#include "platform/render/TextLayout.h"

namespace render {
namespace {

int shiftOf(uint32_t mask) { return mask ? __builtin_ctz(mask) : 0; }

// The rectangle's pixels that are on the screen.
ClipBox clipOf(const engine::Rect& r, int screenWidth, int screenHeight) {
  float x0 = std::min(r.x, r.x + r.width), x1 = std::max(r.x, r.x + r.width);
  float y0 = std::min(r.y, r.y + r.height), y1 = std::max(r.y, r.y + r.height);
  auto at = [](float v, int limit) { return static_cast<int>(std::clamp(std::lround(v), 0l, static_cast<long>(limit))); };
  return {at(x0, screenWidth), at(y0, screenHeight), at(x1, screenWidth), at(y1, screenHeight)};
}

}  // namespace

TextTextures::TextTextures(SDL_Renderer* renderer, GlyphCache& glyphs, uint32_t format)
    : renderer_(renderer), glyphs_(glyphs), format_(format) {
  int bpp = 0;
  Uint32 r = 0, g = 0, b = 0, a = 0;
  SDL_PixelFormatEnumToMasks(format, &bpp, &r, &g, &b, &a);
  shifts_ = {shiftOf(r), shiftOf(g), shiftOf(b), shiftOf(a)};
}

TextTextures::~TextTextures() {
  for (auto& [widget, entry] : entries_) release(entry);
  for (SDL_Texture* t : frameOnly_) SDL_DestroyTexture(t);
}

void TextTextures::release(Entry& entry) {
  if (!entry.texture) return;
  SDL_DestroyTexture(entry.texture);
  entry.texture = nullptr;
  keptPixels_ -= static_cast<int64_t>(entry.width) * entry.height;
}

SDL_Texture* TextTextures::upload(const TextPicture& picture) {
  SDL_Texture* t = SDL_CreateTexture(renderer_, format_, SDL_TEXTUREACCESS_STATIC, picture.width, picture.height);
  if (!t) return nullptr;
  SDL_UpdateTexture(t, nullptr, picture.pixels.data(), picture.width * 4);
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  return t;
}

void TextTextures::draw(const engine::Text& text, int screenWidth, int screenHeight) {
  Shown shown{text.text(), text.fontSize(), text.color(), text.screenRect(), text.alignment(), text.wrap(),
              screenWidth, screenHeight};
  Entry& entry = entries_[&text];
  if (!(entry.shown == shown) || entry.shown.fontSize == 0) {
    release(entry);
    entry.shown = std::move(shown);
    entry.width = entry.height = 0;
    const Shown& s = entry.shown;
    const ClipBox clip = clipOf(s.rect, screenWidth, screenHeight);
    if (!s.text.empty() && s.color.a > 0 && !clip.empty()) {
      glyphs_.trim();
      TextRequest request{s.text, s.fontSize, s.rect, s.alignment, s.wrap, s.color};
      TextPicture picture = paintText(glyphs_, s.fontSize, layoutText(glyphs_, request, clip), clip, shifts_);
      ++counts_.painted;
      if (picture.width > 0) {
        entry.texture = upload(picture);
        entry.x = picture.x, entry.y = picture.y, entry.width = picture.width, entry.height = picture.height;
        if (entry.texture) keptPixels_ += static_cast<int64_t>(picture.width) * picture.height;
      }
    }
  } else {
    ++counts_.reused;
  }
  entry.drawn = true;
  if (!entry.texture) return;
  SDL_Rect at{entry.x, entry.y, entry.width, entry.height};
  SDL_RenderCopy(renderer_, entry.texture, nullptr, &at);
  if (keptPixels_ > KEPT_PIXELS) {
    frameOnly_.push_back(entry.texture);
    keptPixels_ -= static_cast<int64_t>(entry.width) * entry.height;
    entry.texture = nullptr;
    entry.shown.fontSize = 0;  // paint again next time
  }
}

void TextTextures::sweep() {
  for (SDL_Texture* t : frameOnly_) SDL_DestroyTexture(t);
  frameOnly_.clear();
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (!it->second.drawn) {
      release(it->second);
      it = entries_.erase(it);
    } else {
      it->second.drawn = false;
      ++it;
    }
  }
}

}  // namespace render
