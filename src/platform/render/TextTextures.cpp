/*
 * Keeps one painted picture per text widget and repaints it only when a snapshot of what the
 * widget shows differs from the last one. draw() compares the snapshots, paints if needed and then
 * shows the result, either by blending stored pixels onto the frame surface or by copying a
 * texture through the renderer; the constructor settles which of the two for the object's
 * lifetime. keptPixels_ counts the pixels held by all entries, so each path that stores or drops a
 * picture has to adjust it. sweep() belongs after a frame's draws, as it drops the entries not
 * drawn since the previous sweep.
 */
#include "platform/render/TextTextures.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/render/GlyphCache.h"
#include "platform/render/TextBlend.h"
#include "platform/render/TextLayout.h"

namespace render {
namespace {

// __builtin_ctz is undefined for 0, which is the mask of a channel the format lacks.
int shiftOf(uint32_t mask) { return mask ? __builtin_ctz(mask) : 0; }

// The rectangle's pixels that are on the screen.
ClipBox clipOf(const engine::Rect& r, int screenWidth, int screenHeight) {
  // A negative size extends to the left or upwards: x = 100 with width = -40 covers 60..100.
  float x0 = std::min(r.x, r.x + r.width), x1 = std::max(r.x, r.x + r.width);
  float y0 = std::min(r.y, r.y + r.height), y1 = std::max(r.y, r.y + r.height);
  auto at = [](float v, int limit) { return static_cast<int>(std::clamp(std::lround(v), 0l, static_cast<long>(limit))); };
  return {at(x0, screenWidth), at(y0, screenHeight), at(x1, screenWidth), at(y1, screenHeight)};
}

// show() steps through the frame as uint32_t pixels and blendOver expects alpha in the top byte,
// so a surface that differs in any of this leaves frame_ null and selects textures.
bool blendable(const SDL_Surface* frame, uint32_t format) {
  return frame && frame->format->format == format && frame->format->BytesPerPixel == 4 &&
         frame->format->Amask == 0xFF000000u;
}

}  // namespace

TextTextures::TextTextures(SDL_Renderer* renderer, GlyphCache& glyphs, uint32_t format, SDL_Surface* frame)
    : renderer_(renderer), glyphs_(glyphs), format_(format), frame_(blendable(frame, format) ? frame : nullptr) {
  int bpp = 0;
  Uint32 r = 0, g = 0, b = 0, a = 0;
  SDL_PixelFormatEnumToMasks(format, &bpp, &r, &g, &b, &a);
  shifts_ = {shiftOf(r), shiftOf(g), shiftOf(b), shiftOf(a)};
}

TextTextures::~TextTextures() {
  for (auto& [widget, entry] : entries_) release(entry);
  for (SDL_Texture* t : frameOnly_) SDL_DestroyTexture(t);
}

int64_t TextTextures::pixelsOf(const Entry& entry) const {
  return static_cast<int64_t>(entry.picture.width) * entry.picture.height;
}

void TextTextures::release(Entry& entry) {
  // Subtracts only what paint() added: an entry that was blank, or already dropped by draw(),
  // holds neither texture nor pixels. It must run before the picture is reset, since the count
  // comes from its width and height.
  if (entry.texture || !entry.picture.pixels.empty()) keptPixels_ -= pixelsOf(entry);
  if (entry.texture) SDL_DestroyTexture(entry.texture);
  entry.texture = nullptr;
  entry.picture = {};
}

void TextTextures::paint(Entry& entry) {
  const Shown& s = entry.shown;
  const ClipBox clip = clipOf(s.rect, s.screenWidth, s.screenHeight);
  // Leaves the entry blank but remembered, so an invisible text is not laid out again until
  // something in its snapshot changes.
  if (s.text.empty() || s.color.a <= 0 || clip.empty()) return;
  glyphs_.trim();
  TextRequest request{s.text, s.fontSize, s.rect, s.alignment, s.wrap, s.color};
  entry.picture = paintText(glyphs_, s.fontSize, layoutText(glyphs_, request, clip), clip, shifts_);
  ++counts_.painted;
  if (entry.picture.width == 0) return;
  if (!frame_) {
    const TextPicture& p = entry.picture;
    entry.texture = SDL_CreateTexture(renderer_, format_, SDL_TEXTUREACCESS_STATIC, p.width, p.height);
    if (!entry.texture) {
      entry.picture = {};
      return;
    }
    SDL_UpdateTexture(entry.texture, nullptr, p.pixels.data(), p.width * 4);
    SDL_SetTextureBlendMode(entry.texture, SDL_BLENDMODE_BLEND);
    // Width and height stay behind in the picture, because show() and pixelsOf() still need them.
    entry.picture.pixels = {};  // the texture has them
  }
  keptPixels_ += pixelsOf(entry);
}

void TextTextures::show(Entry& entry) {
  const TextPicture& p = entry.picture;
  if (entry.texture) {
    SDL_Rect at{p.x, p.y, p.width, p.height};
    SDL_RenderCopy(renderer_, entry.texture, nullptr, &at);
    ++counts_.copied;
    return;
  }
  if (!frame_ || p.pixels.empty()) return;
  // What the renderer queued lands first, so that the order of drawing holds.
  SDL_RenderFlush(renderer_);
  // The picture was cut to the screen size passed to draw(), which need not equal the surface's,
  // so it is cut again here.
  const int x0 = std::max(p.x, 0), y0 = std::max(p.y, 0);
  const int x1 = std::min(p.x + p.width, frame_->w), y1 = std::min(p.y + p.height, frame_->h);
  if (x0 >= x1 || y0 >= y1) return;
  if (SDL_MUSTLOCK(frame_) && SDL_LockSurface(frame_) != 0) return;
  // SDL gives the pitch in bytes, blendOver takes pixels: 7680 becomes 1920.
  const int pitch = frame_->pitch / 4;
  uint32_t* dst = static_cast<uint32_t*>(frame_->pixels) + static_cast<ptrdiff_t>(y0) * pitch + x0;
  const uint32_t* src = p.pixels.data() + static_cast<size_t>(y0 - p.y) * static_cast<size_t>(p.width) +
                        static_cast<size_t>(x0 - p.x);
  blendOver(src, p.width, x1 - x0, y1 - y0, dst, pitch);
  if (SDL_MUSTLOCK(frame_)) SDL_UnlockSurface(frame_);
  ++counts_.blended;
}

void TextTextures::draw(const engine::Text& text, int screenWidth, int screenHeight) {
  Shown shown{text.text(), text.fontSize(), text.color(), saneRect(text.screenRect()), text.alignment(), text.wrap(),
              screenWidth, screenHeight};
  Entry& entry = entries_[&text];
  // A new entry has font size 0, so its first draw paints; the same value marks an entry whose
  // picture was dropped below.
  if (!(entry.shown == shown) || entry.shown.fontSize == 0) {
    release(entry);
    entry.shown = std::move(shown);
    paint(entry);
  } else {
    ++counts_.reused;
  }
  entry.drawn = true;
  show(entry);
  // The entry that pushes the total over the limit is the one given up, after it was shown, which
  // brings the total back within it. The limit of 33,554,432 pixels holds about sixteen pictures
  // of 1920 x 1080.
  if (keptPixels_ > KEPT_PIXELS) {
    if (entry.texture) frameOnly_.push_back(entry.texture);  // the renderer may still read it this frame
    entry.texture = nullptr;
    keptPixels_ -= pixelsOf(entry);
    entry.picture = {};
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
