// The texts of the scene as textures on one renderer: a text widget is laid out and painted once,
// and its texture is drawn again as long as what it shows (text, size, colour, rectangle, anchor,
// wrapping) and the screen stay the same. Textures of widgets not drawn in a frame are dropped at
// its end. Main thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/engine/Text.h"
#include "platform/render/TextPicture.h"

struct SDL_Renderer;
struct SDL_Texture;

namespace render {

class GlyphCache;

class TextTextures {
 public:
  // `format` is an SDL pixel format with alpha. The fast path: it has the same colour channels as
  // the frame it is drawn on, so that SDL's software renderer copies with its per-pixel-alpha blit;
  // and an unchanged text is never painted again (counts().painted stays put, a test checks it).
  TextTextures(SDL_Renderer* renderer, GlyphCache& glyphs, uint32_t format);
  ~TextTextures();
  TextTextures(const TextTextures&) = delete;
  TextTextures& operator=(const TextTextures&) = delete;

  void draw(const engine::Text& text, int screenWidth, int screenHeight);
  void sweep();

  struct Counts {
    uint64_t painted = 0;  // texts laid out and painted
    uint64_t reused = 0;   // texts drawn from the texture of an earlier frame
  };
  const Counts& counts() const { return counts_; }
  // Pixels kept across frames at most; a text past it is drawn and dropped in the same frame.
  static constexpr int64_t KEPT_PIXELS = 32 << 20;

 private:
  struct Shown {
    std::string text;
    int fontSize = 0;
    engine::Color color;
    engine::Rect rect;
    engine::Alignment alignment = engine::Alignment::UpperLeft;
    bool wrap = true;
    int screenWidth = 0, screenHeight = 0;
    bool operator==(const Shown&) const = default;
  };
  struct Entry {
    Shown shown;
    SDL_Texture* texture = nullptr;  // null: nothing visible
    int x = 0, y = 0, width = 0, height = 0;
    bool drawn = false;
  };
  SDL_Texture* upload(const TextPicture& picture);
  void release(Entry& entry);

  SDL_Renderer* renderer_;
  GlyphCache& glyphs_;
  uint32_t format_;
  ChannelShifts shifts_;
  std::unordered_map<const engine::Text*, Entry> entries_;
  std::vector<SDL_Texture*> frameOnly_;
  int64_t keptPixels_ = 0;
  Counts counts_;
};

}  // namespace render
