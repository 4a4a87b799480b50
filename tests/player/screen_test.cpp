// The game on screen through the player: widgets that scripts change, drawn headless into PNG
// pictures, and the screen options' bad input.
#include <gtest/gtest.h>

#include "player/GameFixture.h"
#include "player/Picture.h"

namespace {

using testing_support::GameFixture;
using testing_support::near;
using testing_support::Picture;
using testing_support::Rgb;

constexpr Rgb Blue{40, 60, 150}, Orange{200, 120, 40}, Black{0, 0, 0};

// A 640x360 background: blue left half, orange right half.
std::string background() {
  return testing_support::makePng(640, 360, [](int x, int) { return x < 320 ? Blue : Orange; });
}

#define EXPECT_COLOUR(picture, x, y, colour) \
  EXPECT_TRUE(near((picture).at(x, y), colour)) << "at " << (x) << "," << (y) << ": " << text((picture).at(x, y))

TEST(Screen, LoadingScreenWithBackgroundAndHalfBar) {
  GameFixture game;
  game.assets["bg.png"] = background();
  game.assets["src/Lua/Main.lua"] = R"(
function Main()
  local bar = Engine.SceneObject.Find("Canvas/Loading/Bg/Bar"):GetComponent(Engine.UI.Image)
  bar.fillAmount = 0.5
  bar.color = Engine.Color.New(1, 0, 0, 1)
  local text = Engine.SceneObject.Find("Canvas/Loading/Bg/Text"):GetComponent(Engine.UI.Text)
  text.text = "加载中"
  print(string.format("bar %g %g %g %g", bar.rect.x, bar.rect.y, bar.rect.width, bar.rect.height))
  print("screen " .. Engine.Screen.width .. "x" .. Engine.Screen.height)
end)";
  std::string shot = (game.dir.path() / "loading.png").string();
  auto r = game.run(game.pack(), "--frames 4 --screenshot 3:" + shot);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("I bar 128 619.2 1024 18"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("I screen 1280x720"), std::string::npos) << r.out;
  Picture p(shot);
  ASSERT_TRUE(p.loaded());
  EXPECT_EQ(p.width(), 1280);
  EXPECT_EQ(p.height(), 720);
  // The picture at its native size in the middle of the screen.
  EXPECT_COLOUR(p, 330, 190, Blue);
  EXPECT_COLOUR(p, 950, 530, Orange);
  EXPECT_COLOUR(p, 310, 190, Black);
  // The bar from x 128, 1024 wide: filled to its middle.
  EXPECT_COLOUR(p, 140, 628, (Rgb{255, 0, 0}));
  EXPECT_COLOUR(p, 630, 628, (Rgb{255, 0, 0}));
  EXPECT_COLOUR(p, 650, 628, Black);
  // Some pixels of the text are lit above the bar.
  int lit = 0;
  for (int y = 580; y < 612; ++y)
    for (int x = 560; x < 720; ++x) lit += p.at(x, y).r > 128;
  EXPECT_GT(lit, 30);
}

TEST(Screen, ScriptsDrawTexturesTheyMake) {
  GameFixture game;
  game.assets["src/Lua/Main.lua"] = R"(
function Main()
  local tex = Engine.Texture.New(4, 2)
  for x = 0, 3 do
    tex:SetPixel(x, 0, Engine.Color.New(0, 1, 0, 1))  -- bottom row
    tex:SetPixel(x, 1, Engine.Color.New(0, 0, 1, 1))  -- top row
  end
  tex:Apply()
  local o = Engine.SceneObject.New("Picture")
  o.parent = Engine.SceneObject.Find("Canvas")
  local raw = o:AddComponent(Engine.UI.RawImage)
  raw.texture = tex
  raw.rect = Engine.Rect.New(10, 20, 40, 40)
  print("parent " .. o.parent.name, "tex " .. tex.width .. "x" .. tex.height)
  print("bad bytes", tex:LoadImage(Std.ByteArray.FromString("\137PNG not really")))
  local m = Engine.Input.mousePosition
  print("input", m.x, m.y, Engine.Input.GetMouseButtonDown(0), Engine.Input.GetMouseButton(0),
        Engine.Input.GetMouseButton(1), Engine.Input.touchCount)
  print("size kept", tex.width)
end)";
  std::string shot = (game.dir.path() / "tex.png").string();
  auto r = game.run(game.pack(), "--frames 2 --size 320x200 --pointer 1:press:12,34 --screenshot 2:" + shot);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("I parent Canvas\ttex 4x2"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("I bad bytes\tfalse"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("I size kept\t4"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("I input\t12\t34\ttrue\ttrue\tfalse\t1"), std::string::npos) << r.out;
  Picture p(shot);
  ASSERT_TRUE(p.loaded());
  EXPECT_EQ(p.width(), 320);
  EXPECT_EQ(p.height(), 200);
  EXPECT_COLOUR(p, 30, 25, (Rgb{0, 0, 255}));  // top half of the widget: the top row
  EXPECT_COLOUR(p, 30, 55, (Rgb{0, 255, 0}));
  EXPECT_COLOUR(p, 5, 25, Black);
}

// rect is in screen pixels: parenting after setting it keeps the widget where it was, for a widget
// on the moved object and one on a child of a widget-less holder; moving the parent afterwards
// still carries its children.
TEST(Screen, ParentingKeepsAWidgetOnScreen) {
  GameFixture game;
  game.addBoxModule();
  game.assets["src/Lua/Main.lua"] = R"(
function Main()
  local panelImage = require("box")("Panel", 200, 150, 200, 100, 0, 0, 1, Engine.UI.Image)
  local panel = panelImage.sceneObject
  local box = require("box")("Box", 10, 10, 20, 20, 1, 0, 0)
  box.sceneObject.parent = panel
  local holder = Engine.SceneObject.New("Holder")
  local inner = Engine.SceneObject.New("Inner")
  inner.parent = holder
  local dot = inner:AddComponent(Engine.UI.RawImage)
  dot.rect = Engine.Rect.New(40, 300, 20, 20)
  dot.color = Engine.Color.New(0, 1, 0, 1)
  holder.parent = panel
  print(string.format("box %g %g %g %g", box.rect.x, box.rect.y, box.rect.width, box.rect.height))
  print(string.format("dot %g %g", dot.rect.x, dot.rect.y))
  panelImage.rect = Engine.Rect.New(210, 150, 200, 100)
  print(string.format("box after the panel moved %g %g", box.rect.x, box.rect.y))
end)";
  std::string shot = (game.dir.path() / "parent.png").string();
  auto r = game.run(game.pack(), "--frames 2 --size 640x400 --screenshot 2:" + shot);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("I box 10 10 20 20"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("I dot 40 300"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("I box after the panel moved 20 10"), std::string::npos) << r.out;
  Picture p(shot);
  ASSERT_TRUE(p.loaded());
  EXPECT_COLOUR(p, 30, 20, (Rgb{255, 0, 0}));
  EXPECT_COLOUR(p, 50, 310, (Rgb{0, 255, 0}));
  EXPECT_COLOUR(p, 330, 220, (Rgb{0, 0, 255}));  // inside the panel, not under the box
}

TEST(Screen, BadScreenOptionsAreClearErrors) {
  GameFixture game;
  game.assets["src/Lua/Main.lua"] = "function Main() end";
  std::string apk = game.pack();
  struct Case {
    std::string args;
    int status;
    std::string message;
  } cases[] = {
      {"--screenshot 1:" + (game.dir.path() / "missing/shot.png").string(), 1, "screenshot directory does not exist"},
      {"--screenshot 0:x.png", 2, "invalid value for --screenshot"},
      {"--screenshot 5", 2, "invalid value for --screenshot"},
      {"--size 0x720", 2, "invalid value for --size"},
      {"--size 100000x100000", 2, "invalid value for --size"},
      {"--size 640", 2, "invalid value for --size"},
  };
  for (const auto& c : cases) {
    auto r = game.run(apk, "--frames 2 " + c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << "\n" << r.err;
  }
  // A picture whose frame never comes is a failed output: the run goes to its end, then says so.
  std::string late = (game.dir.path() / "late.png").string();
  auto r = game.run(apk, "--frames 2 --screenshot 9:" + late);
  EXPECT_EQ(r.status, 4);
  EXPECT_NE(r.err.find("luahost: screenshot 9:" + late + " was never taken (the run ended after frame 2)\n"), std::string::npos) << r.err;
}

}  // namespace

namespace {

// Three mesh graphics under positioned (invisible) images: the whole texture, its left half by the
// texture coordinates a script set, and no texture at all.
TEST(Screen, RawGraphicShowsThePartOfItsTextureThatScriptsChoose) {
  GameFixture game;
  game.assets["src/Lua/Main.lua"] = R"(
local function quad(name, x)
  local holder = Engine.SceneObject.New(name)
  holder.parent = Engine.SceneObject.Find("Canvas")
  local place = holder:AddComponent(Engine.UI.Image)
  place.color = Engine.Color.New(0, 0, 0, 0)
  place.rect = Engine.Rect.New(x, 100, 200, 200)
  local o = Engine.SceneObject.New(name .. "Quad")
  o.parent = holder
  return o:AddComponent(RawGraphic)
end
function Main()
  local tex = Engine.Texture.New(64, 4)
  for x = 0, 63 do
    for y = 0, 3 do tex:SetPixel(x, y, x < 32 and Engine.Color.New(1, 0, 0, 1) or Engine.Color.New(0, 1, 0, 1)) end
  end
  tex:Apply()
  local whole = quad("Whole", 0)
  whole.texture = tex
  local left = quad("Left", 300)
  left.texture = tex
  left.uv = {Engine.Vector2.New(0, 0), Engine.Vector2.New(0.5, 1), Engine.Vector2.New(0.5, 0), Engine.Vector2.New(0, 1)}
  local plain = quad("Plain", 600)
  local white = plain.mainTexture
  print("uv", left.uv[2].x, left.uv[2].y, "main", white ~= nil and white == quad("Other", 900).mainTexture,
        left.mainTexture == tex)
  print("bad uv", pcall(function() left.uv = {Engine.Vector2.New(0, 0)} end))
end)";
  std::string shot = (game.dir.path() / "quads.png").string();
  auto r = game.run(game.pack(), "--frames 3 --size 800x400 --screenshot 2:" + shot);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("I uv\t0.5\t1\tmain\ttrue\ttrue"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("I bad uv\tfalse\t"), std::string::npos) << r.out;
  Picture p(shot);
  ASSERT_TRUE(p.loaded());
  constexpr Rgb Red{255, 0, 0}, Green{0, 255, 0}, White{255, 255, 255};
  // Each quad is 100x100 around its holder's centre (100, 200), (400, 200), (700, 200).
  EXPECT_COLOUR(p, 70, 200, Red);
  EXPECT_COLOUR(p, 130, 200, Green);
  EXPECT_COLOUR(p, 370, 200, Red);
  EXPECT_COLOUR(p, 430, 200, Red);
  EXPECT_COLOUR(p, 700, 200, White);
  EXPECT_COLOUR(p, 700, 270, Black);
}

}  // namespace

namespace {

int countPixels(const Picture& p, int x0, int y0, int x1, int y1, const std::function<bool(Rgb)>& test) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += test(p.at(x, y));
  return n;
}
bool checkMarkBlue(Rgb c) { return c.b > 200 && c.r < 120; }
bool lit(Rgb c) { return c.r + c.g + c.b > 200; }

// A tester's session with --console and scripted presses: drag the window by its strip, open it
// with the frame-rate button, switch the Error filter off, open the information tab.
TEST(Screen, ConsoleDrivenByScriptedPresses) {
  GameFixture game;
  game.assets["src/Lua/Main.lua"] = R"(
function Main()
  print("info")
  Engine.Log.Warning("warning")
  Engine.Log.Error("error")
  local console = Engine.SceneObject.Find("Main"):GetComponent(DebuggerX)
  print("console", console.AllowDebugging)
end)";
  const auto shot = [&](const char* name) { return (game.dir.path() / name).string(); };
  std::string steps =
      " --pointer 3:press:50,10 --pointer 4:move:150,60 --pointer 5:move:250,110 --pointer 6:release"
      " --pointer 8:press:240,140 --pointer 9:release"
      " --pointer 11:press:441,170 --pointer 12:release"
      " --pointer 15:press:305,140 --pointer 16:release";
  auto r = game.run(game.pack(), "--frames 20 --console" + steps + " --screenshot 7:" + shot("moved.png") +
                                     " --screenshot 14:" + shot("filters.png") + " --screenshot 18:" + shot("info.png"));
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("I console\ttrue"), std::string::npos) << r.out;

  Picture moved(shot("moved.png"));
  ASSERT_TRUE(moved.loaded());
  // The collapsed window (100 x 60) now starts at (200, 100): its title strip is there, not at the origin.
  EXPECT_GT(countPixels(moved, 200, 100, 300, 120, [](Rgb c) { return c.r + c.g + c.b > 30; }), 1500);
  EXPECT_EQ(countPixels(moved, 0, 0, 100, 60, [](Rgb c) { return c.r + c.g + c.b > 0; }), 0);
  // Red frame-rate text: an error was logged.
  EXPECT_GT(countPixels(moved, 210, 130, 290, 150, [](Rgb c) { return c.r > 150 && c.g < 80; }), 5);

  Picture filters(shot("filters.png"));
  ASSERT_TRUE(filters.loaded());
  // Expanded at the same place, 1200 wide: its background reaches x 1250.
  EXPECT_FALSE(near(filters.at(1250, 500), Black));
  // Info's toggle still checked, Error's not.
  EXPECT_GT(countPixels(filters, 248, 162, 268, 180, checkMarkBlue), 10);
  EXPECT_EQ(countPixels(filters, 432, 162, 452, 180, checkMarkBlue), 0);

  Picture info(shot("info.png"));
  ASSERT_TRUE(info.loaded());
  // The System page's rows: labels in the first 240 pixels, values after them.
  EXPECT_GT(countPixels(info, 204, 220, 440, 420, lit), 300);
  EXPECT_GT(countPixels(info, 448, 220, 700, 420, lit), 300);
}

// The Profiler page's frame-time graph: a frame far longer than the rest draws a peak over the
// plot's blue background, and the caption names the frames it covers.
TEST(Screen, ProfilerPageGraphsTheLastFrames) {
  GameFixture game;
  game.assets["src/Lua/Main.lua"] = R"(
function Main()
  local b = Engine.SceneObject.New("slow"):AddComponent(LuaBehaviour)
  b.component = {}
  b.onUpdate = function()
    if Engine.Time.frameCount == 30 then local t = os.clock() while os.clock() - t < 0.05 do end end
  end
end)";
  const std::string shot = (game.dir.path() / "profiler.png").string();
  auto r = game.run(game.pack(), "--frames 60 --fps 0 --console --pointer 5:press:40,40 --pointer 6:release"
                                 " --pointer 12:press:177,41 --pointer 13:release --screenshot 50:" + shot);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  Picture p(shot);
  ASSERT_TRUE(p.loaded());
  const auto plotBlue = [](Rgb c) { return c.b > c.r + 25; };
  EXPECT_GT(countPixels(p, 10, 110, 1190, 185, plotBlue), 50000);
  // Frame 30 of the 49 graphed rises from the floor through the plot, about 60% along it; the
  // quiet frames around it stay on the floor.
  EXPECT_GT(countPixels(p, 640, 120, 820, 180, lit), 40);
  EXPECT_EQ(countPixels(p, 200, 120, 560, 150, lit), 0);
  EXPECT_GT(countPixels(p, 300, 95, 900, 112, lit), 100);  // the caption, centred over it
}

}  // namespace
