// The texts of the scene, painted once and drawn again as long as what a text widget shows (text,
// size, colour, rectangle, anchor, wrapping) and the screen stay the same. Headless frames take the
// painted pixels straight onto the frame surface; a window takes them as textures through its
// renderer. What widgets not drawn in a frame kept is dropped at its end. Main thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/engine/Text.h"
#include "platform/render/TextPicture.h"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;

namespace render {

class GlyphCache;

class TextTextures {
 public:
  // `format` is an SDL pixel format with alpha in the colour order of what is drawn on. `frame`,
  // when given, is the surface the (software) renderer draws into.
  // The fast path: with a frame of 32-bit pixels whose alpha is the top byte and whose format is
  // `format`, texts are blended straight onto it (TextBlend, AVX2 where the CPU has it) instead of
  // through SDL's per-pixel-alpha copy, four times slower; and an unchanged text is never painted
  // again. counts() tells both apart, and a test fails when either falls back.
  TextTextures(SDL_Renderer* renderer, GlyphCache& glyphs, uint32_t format, SDL_Surface* frame = nullptr);
  ~TextTextures();
  TextTextures(const TextTextures&) = delete;
  TextTextures& operator=(const TextTextures&) = delete;

  void draw(const engine::Text& text, int screenWidth, int screenHeight);
  void sweep();

  struct Counts {
    uint64_t painted = 0;  // texts laid out and painted
    uint64_t reused = 0;   // texts drawn from what an earlier frame painted
    uint64_t blended = 0;  // draws straight onto the frame
    uint64_t copied = 0;   // draws through the renderer
  };
  const Counts& counts() const { return counts_; }
  bool blendsOntoFrame() const { return frame_ != nullptr; }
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
    TextPicture picture;             // kept when blending onto the frame
    SDL_Texture* texture = nullptr;  // kept when drawing through the renderer
    bool drawn = false;
  };
  void paint(Entry& entry);
  void show(Entry& entry);
  void release(Entry& entry);
  int64_t pixelsOf(const Entry& entry) const;

  SDL_Renderer* renderer_;
  GlyphCache& glyphs_;
  uint32_t format_;
  SDL_Surface* frame_;  // null: the renderer path
  ChannelShifts shifts_;
  std::unordered_map<const engine::Text*, Entry> entries_;
  std::vector<SDL_Texture*> frameOnly_;
  int64_t keptPixels_ = 0;
  Counts counts_;
};

}  // namespace render
