// Text layout with the real CJK font: where lines break, how tags and trailing spaces count, that
// the cost grows with the text's length and no faster; the scene's texts painted once and drawn
// again while they stay the same, headless straight onto the frame, by a blend whose AVX2 path
// gives the portable path's bytes.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/Text.h"
#include "platform/engine/Utf8.h"
#include "platform/render/FrameRenderer.h"
#include "platform/render/GlyphCache.h"
#include "platform/render/ImGuiGui.h"
#include "platform/render/SceneDrawer.h"
#include "platform/render/TextBlend.h"
#include "platform/render/TextLayout.h"
#include "platform/render/TextTextures.h"

namespace {

using namespace render;

constexpr int Size = 20;
constexpr ClipBox Everywhere{-100000, -100000, 100000, 100000};

GlyphCache& glyphs() {
  static GlyphCache cache(CJK_FONT_FILE);
  return cache;
}

int widthOf(const std::string& s) {
  int w = 0;
  for (size_t pos = 0; pos < s.size();) w += glyphs().metricsOf(Size, engine::Utf8::next(s, pos), Plain).advance;
  return w;
}

TextLayout lay(const std::string& text, float width, bool wrap = true,
               engine::Alignment alignment = engine::Alignment::UpperLeft) {
  TextRequest r{text, Size, {0, 0, width, 1000}, alignment, wrap, {1, 1, 1, 1}};
  return layoutText(glyphs(), r, Everywhere);
}

// The placed characters of each line, lines told apart by their baseline.
std::vector<std::string> lines(const TextLayout& layout) {
  std::map<int, std::string> byBaseline;
  for (const auto& g : layout.glyphs) engine::Utf8::append(byBaseline[g.y], g.code);
  std::vector<std::string> out;
  for (auto& [y, s] : byBaseline) out.push_back(s);
  return out;
}

TEST(TextLayout, LinesBreakAtWordsOrAnywhereInCjkText) {
  struct Case {
    std::string text, fits;  // the rect is as wide as `fits` and a pixel
    bool wrap;
    std::vector<std::string> lines;
  } cases[] = {
      {"aaa bbb ccc", "aaa bbb", true, {"aaabbb", "ccc"}},
      {"aaa   bbb", "aaa ", true, {"aaa", "bbb"}},                    // spaces never start a line
      {"xxxxxxxxxx", "xxxx", true, {"xxxx", "xxxx", "xx"}},           // a word wider than the rect
      {"go xxxxxxxxxx", "xxxx", true, {"go", "xxxx", "xxxx", "xx"}},
      {"中文字符测试", "中文字", true, {"中文字", "符测试"}},
      {"中文字。测", "中文字", true, {"中文", "字。测"}},                // no line begins with "。"
      {"ab 中文字", "ab 中", true, {"ab中", "文字"}},
      {"one\ntwo\r\n\nthree", "one two three", true, {"one", "two", "three"}},
      {"aaa bbb ccc", "a", false, {"aaabbbccc"}},
      {"<b>bold</b> <color=red>red</color>", "bold redd", true, {"boldred"}},
  };
  for (const auto& c : cases) {
    TextLayout layout = lay(c.text, static_cast<float>(widthOf(c.fits) + 1), c.wrap);
    EXPECT_EQ(lines(layout), c.lines) << c.text;
  }
  // The empty line between "two" and "three" still takes its height.
  TextLayout blank = lay("two\n\nthree", 500);
  EXPECT_EQ(blank.lines, 3);
  EXPECT_EQ(blank.glyphs.back().y - blank.glyphs.front().y, 2 * glyphs().metrics(Size).lineHeight);
}

TEST(TextLayout, TagsStyleAndColourTheirCharacters) {
  TextLayout layout = lay("<b>a</b><i>b</i><color=#ff0000>c</color><color=nope>d", 500);
  ASSERT_EQ(lines(layout), std::vector<std::string>{"abc<color=nope>d"});
  EXPECT_EQ(layout.glyphs[0].style, Bold);
  EXPECT_EQ(layout.glyphs[1].style, Italic);
  const engine::Color& red = layout.colors[layout.glyphs[2].color];
  EXPECT_EQ(red.r, 1.0f);
  EXPECT_EQ(red.g, 0.0f);
}

TEST(TextLayout, TrailingSpacesDoNotMoveAlignedLines) {
  const int b = glyphs().metricsOf(Size, 'b', Plain).advance;
  for (const char* text : {"ab", "ab   "}) {
    TextLayout right = lay(text, 300, true, engine::Alignment::UpperRight);
    ASSERT_EQ(right.glyphs.size(), 2u) << text;
    EXPECT_EQ(right.glyphs[1].x + b, 300) << text;
  }
}

TEST(TextLayout, OnlyGlyphsThatReachTheClipArePlaced) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "line " + std::to_string(i) + "\n";
  TextRequest r{text, Size, {0, 0, 200, 100000}, engine::Alignment::UpperLeft, true, {1, 1, 1, 1}};
  TextLayout layout = layoutText(glyphs(), r, {0, 0, 200, 100});
  EXPECT_EQ(layout.lines, 1001);
  EXPECT_LT(layout.glyphs.size(), 100u);
  EXPECT_EQ(lines(layout).front(), "line0");
}

// Laying out 100,000 characters costs about what 100 texts of 1,000 do; a search to the end of the
// text for each "<" made it a hundred times more. Compared as a ratio of medians, never a time.
TEST(TextLayout, CostGrowsLinearlyWithTheText) {
  auto text = [](int repeats) {
    std::string s;
    for (int i = 0; i < repeats; ++i) s += "<b>w</b> 字<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<< x";  // 50 bytes
    return s;
  };
  const std::string small = text(20), large = text(2000);
  auto time = [](const std::string& s, int times) {
    TextRequest r{s, Size, {0, 0, 600, 100000}, engine::Alignment::UpperLeft, true, {1, 1, 1, 1}};
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < times; ++i) {
      TextLayout layout = layoutText(glyphs(), r, {0, 0, 1280, 720});  // a screen's worth is placed
      EXPECT_GT(layout.lines, 0);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  };
  // The fastest of several rounds a side, which a loaded machine (the suite runs in parallel) leaves
  // closest to the work itself; a quadratic layout would be about 100 times, linear about 1.
  double fastestLarge = 1e9, fastestSmall = 1e9;
  for (int round = 0; round < 7; ++round) {
    fastestLarge = std::min(fastestLarge, time(large, 1));
    fastestSmall = std::min(fastestSmall, time(small, 100));
  }
  EXPECT_LT(fastestLarge / fastestSmall, 10.0);
}

struct Screen {
  Screen() {
    surface = SDL_CreateRGBSurfaceWithFormat(0, 200, 100, 32, SDL_PIXELFORMAT_ABGR8888);
    renderer = SDL_CreateSoftwareRenderer(surface);
  }
  ~Screen() {
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
  }
  uint32_t pixel(int x, int y) const {
    return static_cast<const uint32_t*>(surface->pixels)[y * surface->pitch / 4 + x];
  }
  SDL_Surface* surface;
  SDL_Renderer* renderer;
};

// The fast paths: an unchanged text is drawn from what was painted, not painted again; headless, it
// is blended straight onto the frame; either way in the frame's own colour channels.
TEST(TextTextures, UnchangedTextsArePaintedOnceAndDrawnInTheirColour) {
  for (bool onFrame : {false, true}) {
    SCOPED_TRACE(onFrame ? "blended onto the frame" : "through the renderer");
    Screen screen;
    ASSERT_TRUE(screen.renderer);
    TextTextures texts(screen.renderer, glyphs(), SDL_PIXELFORMAT_ABGR8888, onFrame ? screen.surface : nullptr);
    EXPECT_EQ(texts.blendsOntoFrame(), onFrame);
    engine::Engine engine{{.dataPath = "game.apk", .persistentDataPath = "/tmp"}};
    auto& red = engine.createObject("red").addComponent<engine::Text>();
    auto& white = engine.createObject("white").addComponent<engine::Text>();
    auto& gone = engine.createObject("gone").addComponent<engine::Text>();
    red.setText("█");
    red.setColor({1, 0, 0, 1});
    red.setScreenRect({10, 10, 60, 40});
    white.setText("white");
    white.setScreenRect({100, 10, 100, 40});
    gone.setText("gone");
    gone.setScreenRect({0, 50, 100, 40});
    for (int frame = 0; frame < 4; ++frame) {
      texts.draw(red, 200, 100);
      texts.draw(white, 200, 100);
      if (frame == 0) texts.draw(gone, 200, 100);
      texts.sweep();
    }
    EXPECT_EQ(texts.counts().painted, 3u);
    EXPECT_EQ(texts.counts().reused, 6u);
    EXPECT_EQ(onFrame ? texts.counts().blended : texts.counts().copied, 9u);
    white.setText("changed");
    texts.draw(white, 200, 100);
    texts.draw(red, 200, 100);
    EXPECT_EQ(texts.counts().painted, 4u);
    SDL_RenderFlush(screen.renderer);
    // The full block's middle, in the frame's own byte order (R first for ABGR8888).
    uint32_t p = screen.pixel(18, 25);
    EXPECT_GT(p & 0xFF, 200u) << std::hex << p;
    EXPECT_LT((p >> 16) & 0xFF, 40u) << std::hex << p;
  }
}

// The player's headless frames take the fast path: the renderer hands its frame surface over.
TEST(TextTextures, HeadlessFramesBlendTextsOntoTheFrame) {
  engine::Engine engine{{.dataPath = "game.apk", .persistentDataPath = "/tmp"}};
  render::FrameRenderer renderer(engine, {320, 200, false, {}, true});
  auto& text = engine.createObject("Canvas").addChild("t").addComponent<engine::Text>();
  text.setText("headless");
  text.setScreenRect({0, 0, 320, 50});
  engine.runFrame();
  engine.runFrame();
  ASSERT_TRUE(renderer.sceneDrawer() && renderer.sceneDrawer()->texts());
  const auto& counts = renderer.sceneDrawer()->texts()->counts();
  EXPECT_EQ(counts.painted, 1u);
  EXPECT_EQ(counts.blended, 2u);
  EXPECT_EQ(counts.copied, 0u);
}

// Every alpha from 0 to 255 over every kind of background, in rows that are not a multiple of eight:
// the AVX2 path gives the portable path's bytes.
TEST(TextBlend, TheWidePathGivesThePortableBytes) {
  const int width = 37, height = 29;
  std::vector<uint32_t> src(width * height), under(width * height);
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  for (size_t i = 0; i < src.size(); ++i) {
    uint32_t alpha = i % 5 == 0 ? 0 : i % 7 == 0 ? 255 : (i * 31) % 256;
    src[i] = (next() & 0xFFFFFF) | alpha << 24;
    under[i] = next();
  }
  for (int i = 0; i < 8 * 3; ++i) src[i] &= 0xFFFFFF;  // a first block without ink
  std::vector<uint32_t> portable = under, best = under;
  blendOver(src.data(), width, width, height, portable.data(), width, BlendPath::Portable);
  blendOver(src.data(), width, width, height, best.data(), width, BlendPath::Best);
  EXPECT_EQ(portable, best);
  // Spot checks of the mix itself: no ink leaves the frame, full ink replaces it, half mixes.
  uint32_t frame[3] = {0xFF102030u, 0xFF102030u, 0xFF000000u};
  const uint32_t ink[3] = {0x00FFFFFFu, 0xFF0000FFu, 0x80FFFFFFu};
  blendOver(ink, 3, 3, 1, frame, 3, BlendPath::Portable);
  EXPECT_EQ(frame[0], 0xFF102030u);
  EXPECT_EQ(frame[1], 0xFF0000FFu);
  EXPECT_EQ(frame[2], 0xFF808080u);
}

}  // namespace
