// Texts on screen through the player: drawn at their size (smooth edges at 48 px), wrapped and
// clipped to their rect, placed by each of the nine anchors; bad alignment names and a text of
// 100,000 characters.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "player/GameFixture.h"
#include "player/Picture.h"

namespace {

using testing_support::GameFixture;
using testing_support::Picture;

// A helper every script below starts with: a white text on the canvas, the loading screen hidden.
constexpr const char* TextHelper = R"(
local function text(s, size, x, y, w, h, alignment, wrap)
  local o = Engine.SceneObject.New("text")
  o.parent = Engine.SceneObject.Find("Canvas")
  local t = o:AddComponent(Engine.UI.Text)
  t.text, t.fontSize, t.rect = s, size, Engine.Rect.New(x, y, w, h)
  if alignment then t.alignment = alignment end
  if wrap ~= nil then t.wrap = wrap end
  return t
end
Engine.SceneObject.Find("Canvas/Loading"):SetActive(false)
)";

struct Box {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;  // lit pixels, x1 and y1 inclusive
  bool empty() const { return x1 < 0; }
};

int grey(const Picture& p, int x, int y) { return p.at(x, y).g; }

// The lit pixels of the picture within [x0, x1) x [y0, y1).
Box litBox(const Picture& p, int x0, int y0, int x1, int y1, int threshold = 60) {
  Box b;
  for (int y = std::max(y0, 0); y < std::min(y1, p.height()); ++y)
    for (int x = std::max(x0, 0); x < std::min(x1, p.width()); ++x)
      if (grey(p, x, y) > threshold) b = {std::min(b.x0, x), std::min(b.y0, y), std::max(b.x1, x), std::max(b.y1, y)};
  return b;
}

// Rows of the region holding lit pixels, counted as bands separated by dark rows.
int textBands(const Picture& p, int x0, int y0, int x1, int y1) {
  int bands = 0;
  bool inBand = false;
  for (int y = y0; y < y1; ++y) {
    bool lit = !litBox(p, x0, y, x1, y + 1).empty();
    if (lit && !inBand) ++bands;
    inBand = lit;
  }
  return bands;
}

Picture shoot(GameFixture& game, const std::string& script, const std::string& size = "640x360") {
  game.assets["src/Lua/Main.lua"] = std::string("function Main()\n") + TextHelper + script + "\nend";
  std::string shot = (game.dir.path() / "text.png").string();
  auto r = game.run(game.pack(), "--frames 3 --size " + size + " --screenshot 2:" + shot);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  return Picture(shot);
}

TEST(TextScreen, LargeTextHasSmoothEdgesNotBlocks) {
  GameFixture game;
  Picture p = shoot(game, R"(text("Regal 48 xo", 48, 20, 20, 600, 100))");
  ASSERT_TRUE(p.loaded());
  // Edge pixels (neither background nor full ink): many grey levels, and rarely the same level as the
  // pixel beside them, which is what an atlas drawn three times its size shows.
  std::set<int> levels;
  int edges = 0, sameAsRight = 0;
  for (int y = 20; y < 120; ++y)
    for (int x = 20; x < 619; ++x) {
      int g = grey(p, x, y);
      if (g < 25 || g > 230) continue;
      levels.insert(g);
      ++edges;
      sameAsRight += grey(p, x + 1, y) == g;
    }
  ASSERT_GT(edges, 100);
  EXPECT_GT(levels.size(), 60u);
  EXPECT_LT(sameAsRight * 5, edges) << sameAsRight << " of " << edges << " edge pixels repeat their right neighbour";
  // Drawn at 48 px: the capital is about 35 px tall.
  Box b = litBox(p, 20, 20, 60, 120);
  EXPECT_NEAR(b.y1 - b.y0, 35, 6);
}

TEST(TextScreen, WrapsAtWordsInsideTheRectAndClipsTheRest) {
  GameFixture game;
  Picture p = shoot(game, R"(
text("wrapping words stay inside the rectangle they are given", 20, 40, 40, 150, 300)
text("no wrap: this line is cut at the right edge", 20, 300, 40, 120, 30, "UpperLeft", false)
text("one\ntwo\nthree\nfour\nfive\nsix\nseven", 20, 300, 150, 200, 60)
text("中文文本在任何字符处换行这是一个测试", 20, 40, 250, 101, 100)
)");
  ASSERT_TRUE(p.loaded());
  // Wrapped: several lines, all within the rect's width, none beyond its height.
  Box wrapped = litBox(p, 0, 30, 290, 240);
  EXPECT_GE(wrapped.x0, 40);
  EXPECT_LE(wrapped.x1, 190);
  EXPECT_GE(textBands(p, 40, 40, 190, 240), 4);
  // Not wrapped: one line cut at x 420, reaching it.
  Box cut = litBox(p, 290, 30, 640, 100);
  EXPECT_GE(cut.x0, 300);
  EXPECT_LE(cut.x1, 419);
  EXPECT_GE(cut.x1, 410);
  EXPECT_EQ(textBands(p, 290, 30, 640, 100), 1);
  // Seven lines in a rect two lines high: nothing below it.
  Box tall = litBox(p, 290, 140, 640, 360);
  EXPECT_GE(tall.y0, 150);
  EXPECT_LE(tall.y1, 209);
  EXPECT_TRUE(litBox(p, 290, 211, 640, 245).empty());
  // CJK breaks between characters: five 20 px characters to a 101 px line.
  Box cjk = litBox(p, 0, 245, 290, 360);
  EXPECT_LE(cjk.x1, 140);
  EXPECT_GE(textBands(p, 40, 250, 141, 350), 3);
}

// Each anchor in its own 200x110 cell of a 3x3 grid: the ink's box sits at the cell's left, middle
// or right, and top, middle or bottom.
TEST(TextScreen, EachOfTheNineAnchorsPlacesTheText) {
  const char* names[] = {"UpperLeft", "UpperCenter", "UpperRight", "MiddleLeft", "MiddleCenter",
                         "MiddleRight", "LowerLeft", "LowerCenter", "LowerRight"};
  std::string script;
  for (int i = 0; i < 9; ++i)
    script += "text('HXH', 24, " + std::to_string(10 + (i % 3) * 210) + ", " + std::to_string(10 + (i / 3) * 115) +
              ", 200, 110, '" + names[i] + "')\n";
  GameFixture game;
  Picture p = shoot(game, script);
  ASSERT_TRUE(p.loaded());
  for (int i = 0; i < 9; ++i) {
    const int cx = 10 + (i % 3) * 210, cy = 10 + (i / 3) * 115;
    Box b = litBox(p, cx, cy, cx + 200, cy + 110);
    ASSERT_FALSE(b.empty()) << names[i];
    const int column = i % 3, row = i / 3;
    const double middleX = (b.x0 + b.x1) / 2.0 - cx, middleY = (b.y0 + b.y1) / 2.0 - cy;
    const double wantX[] = {(b.x1 - b.x0) / 2.0 + 2, 100, 200 - (b.x1 - b.x0) / 2.0 - 2};
    // The line box is taller than the capitals: their middle sits a little above the line's.
    const double wantY[] = {17, 55, 110 - 12};
    EXPECT_NEAR(middleX, wantX[column], 4) << names[i];
    EXPECT_NEAR(middleY, wantY[row], 6) << names[i];
  }
  // Nothing drawn outside the cells.
  EXPECT_TRUE(litBox(p, 0, 355, 640, 360).empty());
}

// The loading text is where a failed start says why: a message of three lines shows all of them,
// above the bar.
TEST(TextScreen, ALongLoadingMessageWrapsAndStaysWhole) {
  GameFixture game;
  game.assets["src/Lua/Main.lua"] = R"(
function Main()
  Engine.SceneObject.Find("Canvas/Loading/Bg/Text"):GetComponent(Engine.UI.Text).text =
    "first " .. string.rep("middle ", 7) .. string.rep("words ", 5) .. "last"
end)";
  std::string shot = (game.dir.path() / "loading.png").string();
  auto r = game.run(game.pack(), "--frames 3 --size 640x360 --screenshot 2:" + shot);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  Picture p(shot);
  ASSERT_TRUE(p.loaded());
  // Three lines of 24 px up from the single line's place (y 272 to 302), above the bar (from y 309),
  // the first one whole.
  EXPECT_EQ(textBands(p, 0, 150, 640, 309), 3);
  Box b = litBox(p, 0, 150, 640, 309);
  EXPECT_GT(b.y0, 206);
  EXPECT_LT(b.y1, 304);
}

TEST(TextScreen, AlignmentAndWrapReadBackAndBadNamesAreErrors) {
  GameFixture game;
  game.assets["src/Lua/Main.lua"] = R"(
function Main()
  local t = Engine.SceneObject.New("t"):AddComponent(Engine.UI.Text)
  print("defaults", t.alignment, t.wrap)
  t.alignment, t.wrap = "LowerCenter", false
  print("set", t.alignment, t.wrap)
  print(pcall(function() t.alignment = "Centre" end))
  print(pcall(function() t.wrap = "yes" end))
  print("kept", t.alignment, t.wrap)
end)";
  auto r = game.run(game.pack(), "--frames 1");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("I defaults\tUpperLeft\ttrue"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("I set\tLowerCenter\tfalse"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("unknown alignment \"Centre\" (one of UpperLeft,"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("I false\t"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("I kept\tLowerCenter\tfalse"), std::string::npos) << r.out;
}

// 640,000 "<" and 100,000 characters with tags, changed every frame, and rects of NaN and infinities:
// drawn where they can be, and what is outside the rect costs no pixels. (The layout's cost is compared with a small text's in TextLayout.)
TEST(TextScreen, HugeTextsDraw) {
  GameFixture game;
  Picture p = shoot(game, R"(
local a = text(string.rep("<", 640000), 12, 0, 0, 640, 100)
local b = text(string.rep("<b>word</b> 中文 <color=red>x</color> ", 3000), 14, 0, 120, 640, 240, "LowerRight")
local changer = Engine.SceneObject.New("changer"):AddComponent(LuaBehaviour)
changer.component = {}
local n = 0
changer.onUpdate = function()
  n = n + 1
  b.text = string.rep("<i>w" .. n .. "</i> ", 20000)
end
-- Rects no screen has draw nothing and break nothing.
for _, r in ipairs{{0/0, 0, 100, 100}, {0, 0, 1/0, 1/0}, {-1/0, 5, 1e30, -1e30}, {1e30, 1e30, 10, 10}} do
  text("odd rect", 20, r[1], r[2], r[3], r[4], "MiddleCenter")
end
)");
  ASSERT_TRUE(p.loaded());
  EXPECT_FALSE(litBox(p, 0, 0, 640, 100).empty());
  EXPECT_FALSE(litBox(p, 0, 120, 640, 360).empty());
  EXPECT_TRUE(litBox(p, 0, 101, 640, 119).empty());
}

}  // namespace
