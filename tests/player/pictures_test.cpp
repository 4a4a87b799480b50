// A game loads pictures from outside with tex:LoadImage: good ones are drawn as they are, cut,
// corrupt, hostile and oversized ones load as false with a warning that says why, and
// --max-picture-pixels moves the limit.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <fstream>

#include "player/GameFixture.h"
#include "player/Picture.h"
#include "support/PictureSamples.h"

#include <cstdio>
#include <jpeglib.h>

using namespace testing_support;

namespace {

// Each file of the data directory named in the script's list is loaded into a fresh texture; the
// game prints "load NAME true|false WxH" for each, and draws the good ones side by side.
const char* loaderScript = R"(
function Main()
  local dir = Engine.Application.persistentDataPath .. "/"
  local x = 0
  for name in io.lines(dir .. "list") do
    local f = assert(io.open(dir .. name, "rb"))
    local bytes = Std.ByteArray.FromString(f:read("*a"))
    f:close()
    local tex = Engine.Texture.New(2, 2)
    local ok = tex:LoadImage(bytes)
    print("load " .. name .. " " .. tostring(ok) .. " " .. tex.width .. "x" .. tex.height)
    if ok then
      local o = Engine.SceneObject.New(name)
      o.parent = Engine.SceneObject.Find("Canvas")
      local raw = o:AddComponent(Engine.UI.RawImage)
      raw.texture, raw.color = tex, Engine.Color.New(1, 1, 1, 1)
      raw.rect = Engine.Rect.New(x, 0, tex.width, tex.height)
      x = x + tex.width
    end
  end
end)";

struct PictureGame {
  GameFixture game;
  std::string names;

  PictureGame() { game.assets["src/Lua/Main.lua"] = loaderScript; }
  void add(const std::string& name, const PictureBytes& bytes) {
    std::filesystem::create_directories(game.dataDir());
    std::ofstream(game.dataDir() + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    names += name + "\n";
  }
  RunResult run(const std::string& args = "") {
    std::ofstream(game.dataDir() + "/list") << names;
    return game.run(game.pack(), "--frames 2 " + args);
  }
};

bool has(const RunResult& r, const std::string& line) { return r.out.find(line) != std::string::npos; }

}  // namespace

TEST(Pictures, GoodPicturesAreDrawnAsTheyAreAndBrokenOnesLoadAsFalse) {
  PictureGame g;
  g.add("good.png", makePng(PngLayout::Rgb, 32, 24));
  g.add("good.jpg", makeJpeg(JpegLayout::Progressive, 32, 24));
  PictureBytes png = makePng(PngLayout::Rgba, 32, 24), jpeg = makeJpeg(JpegLayout::Baseline, 32, 24);
  g.add("cut.png", PictureBytes(png.begin(), png.begin() + static_cast<long>(png.size() / 2)));
  g.add("cut.jpg", PictureBytes(jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() * 3 / 4)));
  auto hostile = hostileJpegs();
  for (size_t i = 0; i < hostile.size(); ++i) g.add("hostile" + std::to_string(i) + ".jpg", hostile[i].bytes);

  std::string shot = (g.game.dir.path() / "shot.png").string();
  RunResult r = g.run("--size 64x24 --screenshot 1:" + shot);
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_TRUE(has(r, "I load good.png true 32x24")) << r.out;
  EXPECT_TRUE(has(r, "I load good.jpg true 32x24")) << r.out;
  EXPECT_TRUE(has(r, "I load cut.png false 2x2")) << r.out;
  EXPECT_TRUE(has(r, "W picture not loaded: broken PNG picture (")) << r.out;
  EXPECT_TRUE(has(r, "I load cut.jpg false 2x2")) << r.out;
  EXPECT_TRUE(has(r, "W picture not loaded: broken JPEG picture (Premature end of JPEG file)")) << r.out;
  for (size_t i = 0; i < hostile.size(); ++i)
    EXPECT_TRUE(has(r, "I load hostile" + std::to_string(i) + ".jpg false 2x2")) << hostile[i].name << "\n" << r.out;

  Picture p(shot);
  ASSERT_TRUE(p.loaded());
  int pngOff = 0, jpegOff = 0;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 32; ++x) {
      auto want = samplePixel(x, y);
      Rgb expected{want[0], want[1], want[2]};
      pngOff += !near(p.at(x, y), expected, 1);
      jpegOff += !near(p.at(32 + x, y), expected, 12);
    }
  EXPECT_EQ(pngOff, 0);
  EXPECT_EQ(jpegOff, 0);
}

// Its own test: the peak memory of this process's children is this run's.
TEST(Pictures, AHugePictureIsRefusedBeforeItsPixelsAreAllocated) {
  PictureGame g;
  PictureBytes huge = makeFlatPng(16384, 16384);
  ASSERT_LT(huge.size(), 1u << 20);
  g.add("huge.png", huge);
  RunResult r = g.run();
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_TRUE(has(r, "W picture refused: 16384x16384 is over the limit of 67108864 pixels")) << r.out;
  EXPECT_TRUE(has(r, "I load huge.png false 2x2")) << r.out;
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  EXPECT_LT(usage.ru_maxrss, 400 * 1024) << "kB at the peak: the pixels (768 MB) were allocated";
}

TEST(Pictures, TheLimitMovesBothWays) {
  PictureGame g;
  g.add("small.png", makePng(PngLayout::Gray, 16, 16));
  g.add("large.png", makeFlatPng(8193, 8192));  // 1024 pixels over the default
  RunResult byDefault = g.run();
  ASSERT_EQ(byDefault.status, 0) << byDefault.err;
  EXPECT_TRUE(has(byDefault, "I load small.png true 16x16")) << byDefault.out;
  EXPECT_TRUE(has(byDefault, "W picture refused: 8193x8192 is over the limit of 67108864 pixels")) << byDefault.out;

  RunResult lowered = g.run("--max-picture-pixels 255");
  EXPECT_TRUE(has(lowered, "W picture refused: 16x16 is over the limit of 255 pixels")) << lowered.out;
  EXPECT_TRUE(has(lowered, "I load small.png false 2x2")) << lowered.out;

  RunResult raised = g.run("--max-picture-pixels 67117056");
  EXPECT_TRUE(has(raised, "I load small.png true 16x16")) << raised.out;
  EXPECT_TRUE(has(raised, "I load large.png true 8193x8192")) << raised.out;
}

TEST(Pictures, TheLimitOptionTakesAWholeNumberFromOne) {
  GameFixture game;
  game.assets["src/Lua/Main.lua"] = "function Main() end";
  std::string apk = game.pack();
  for (const char* bad : {"0", "-5", "1.5", "many", ""}) {
    RunResult r = game.run(apk, std::string("--frames 1 --max-picture-pixels '") + bad + "'");
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_NE(r.err.find("invalid value for --max-picture-pixels"), std::string::npos) << bad << ": " << r.err;
  }
  RunResult help = GameFixture::player("run --help");
  EXPECT_NE(help.out.find("--max-picture-pixels N"), std::string::npos) << help.out;
}

namespace {

// The game prints which picture libraries the process has mapped, before any picture and after
// each one it loads ("mapped png=false jpeg=false").
const char* mappingScript = R"(
local function mapped()
  local f = assert(io.open("/proc/self/maps"))
  local maps = f:read("*a")
  f:close()
  print("mapped png=" .. tostring(maps:find("libpng16", 1, true) ~= nil) ..
        " jpeg=" .. tostring(maps:find("libjpeg", 1, true) ~= nil))
end
function Main()
  mapped()
  local dir = Engine.Application.persistentDataPath .. "/"
  for name in io.lines(dir .. "list") do
    local f = assert(io.open(dir .. name, "rb"))
    local ok = Engine.Texture.New(2, 2):LoadImage(Std.ByteArray.FromString(f:read("*a")))
    f:close()
    print("load " .. name .. " " .. tostring(ok))
    mapped()
  end
end)";

// Where the system keeps the library that holds this function.
std::string libraryFile(void* function) {
  Dl_info info{};
  if (::dladdr(function, &info) == 0 || !info.dli_fname) return "";
  return std::filesystem::canonical(info.dli_fname).string();
}

}  // namespace

// libpng and libjpeg-turbo are opened with the first picture of their kind, so a game without
// pictures loads neither; without the library (here hidden in a mount namespace of the run's own)
// a picture of that kind is a warning naming it, and the other kind still loads.
TEST(Pictures, EachDecoderLibraryIsOpenedWithItsFirstPictureAndAMissingOneIsNamed) {
  PictureGame g;
  g.game.assets["src/Lua/Main.lua"] = mappingScript;
  g.add("first.png", makePng(PngLayout::Rgb, 8, 8));
  g.add("second.jpg", makeJpeg(JpegLayout::Baseline, 8, 8));
  RunResult r = g.run();
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_TRUE(has(r, "I mapped png=false jpeg=false\nI load first.png true\nI mapped png=true jpeg=false\n"
                     "I load second.jpg true\nI mapped png=true jpeg=true\n"))
      << r.out;

  const std::string jpegLibrary = libraryFile(reinterpret_cast<void*>(&jpeg_std_error));
  ASSERT_FALSE(jpegLibrary.empty());
  if (std::system("unshare -m true 2>/dev/null") != 0) GTEST_SKIP() << "needs root for a mount namespace";
  std::ofstream(g.game.dataDir() + "/list") << "second.jpg\nfirst.png\n";
  const std::string run = "mount --bind /dev/null " + shellQuote(jpegLibrary) + " && exec " +
                          shellQuote(binaryDir() + "/luahost") + " run --package " + shellQuote(g.game.pack()) +
                          " --data " + shellQuote(g.game.dataDir()) + " --fps 0 --frames 2";
  RunResult hidden = GameFixture::player("-m sh -c " + shellQuote(run), "unshare");
  ASSERT_EQ(hidden.status, 0) << hidden.err << hidden.out;
  EXPECT_TRUE(has(hidden, "W cannot load the JPEG picture library libjpeg.so.62: ")) << hidden.out;
  EXPECT_TRUE(has(hidden, "I load second.jpg false\n")) << hidden.out;
  EXPECT_TRUE(has(hidden, "I load first.png true\n")) << hidden.out;
}

// nil, what a read that found nothing gives, loads as false with a warning like any other failed
// load; a value of another kind is the script's mistake, an error that names it.
TEST(Pictures, LoadImageOfNilIsAWarnedFalseAndOfAnotherKindAnError) {
  GameFixture game;
  game.assets["src/Lua/Main.lua"] = R"(
function Main()
  local tex = Engine.Texture.New(2, 2)
  print("nil " .. tostring(tex:LoadImage(nil)) .. " " .. tex.width .. "x" .. tex.height)
  for _, v in ipairs({42, "abc", {}, true}) do
    print(type(v) .. " " .. select(2, pcall(tex.LoadImage, tex, v)))
  end
  Engine.Application.Quit()
end)";
  RunResult r = game.run(game.pack());
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_TRUE(has(r, "W picture not loaded: no bytes were given (nil)\nI nil false 2x2\n")) << r.out;
  for (const char* kind : {"number", "string", "table", "boolean"})
    EXPECT_TRUE(has(r, std::string("I ") + kind + " Texture.LoadImage: bad argument #1 (Std.ByteArray expected, got " + kind + ")\n"))
        << r.out;
}
