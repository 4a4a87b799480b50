// The player booting real packages end to end, in archive mode and package mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "archive/SevenZipHelper.h"
#include "platform/reader/PackageFixture.h"
#include "player/GameFixture.h"
#include "player/Picture.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

const char* quittingMain = R"(
function Main()
  print("game main ran")
  Engine.Application.Quit()
end
)";

// Index of needle in haystack after position from, npos when absent.
size_t at(const std::string& haystack, const std::string& needle, size_t from = 0) {
  return haystack.find(needle, from);
}

// Each search starts one character past the start of the previous hit, so the lines must begin in
// the given order, with anything allowed between them. A line that is a prefix of others needs its
// own ending: "onInit" would also match "onInit8", hence the "\n" some callers add. ASSERT leaves
// only this helper, so the calling test carries on after a miss.
void expectInOrder(const std::string& text, std::initializer_list<const char*> lines) {
  size_t pos = 0;
  for (const char* line : lines) {
    size_t hit = at(text, line, pos);
    ASSERT_NE(hit, std::string::npos) << "missing, or out of order: " << line << "\n--- in:\n" << text;
    pos = hit + 1;
  }
}

// An archive-mode game with enough script files to move the bar through several percents.
void archiveGame(GameFixture& g, const std::string& cfg = "v1\n") {
  // The same marker goes into the package and the script archive, as pack() throws when they
  // differ. Unpacking puts the archive's copy in the data directory, where the next start finds
  // it.
  g.assets["cfg"] = cfg;
  g.lua["cfg"] = cfg;
  g.lua["src/Lua/Main.lua"] = quittingMain;
  // These 120 files, Main.lua and cfg make 122 entries. The percents the first test expects follow
  // from that count: 51 * 100 / 122 gives 41 and 101 * 100 / 122 gives 82, so another loop bound
  // changes those texts.
  for (int i = 0; i < 120; ++i) g.lua["src/Lua/levels/l" + std::to_string(i) + ".lua"] = "return " + std::to_string(i);
}

}  // namespace

TEST(Boot, ArchiveModeFirstStartUnpacksWithProgressThenRunsTheScripts) {
  GameFixture g;
  archiveGame(g);
  std::string apk = g.pack();
  // The data directory already exists here but holds no marker, so this still counts as a first
  // start. The archive has nothing under server, so the folder can only vanish if the start
  // removes it.
  writeFile(fs::path(g.dataDir()) / "src/Lua/server/old.lua", "stale");

  RunResult r = g.run(apk, "--has-zip");
  ASSERT_EQ(r.status, 0) << r.err;
  expectInOrder(r.out, {"I --------->Start", "I --------->setup", "I zip totalNum:", "I --------->onInit\n",
                        "I --------->onInit8", "I game main ran"});
  EXPECT_EQ(at(r.out, "onInit2"), std::string::npos);  // archive mode installs no hooks
  EXPECT_FALSE(fs::exists(fs::path(g.dataDir()) / "src/Lua/server"));
  EXPECT_TRUE(fs::exists(fs::path(g.dataDir()) / "src/Lua/levels/l119.lua"));
  // Progress is shown only at the frames that open a batch: entries 1, 51, 101 of 122.
  expectInOrder(r.err, {"解压资源包中,不耗流量...", "资源包解压：41%,不消耗流量...", "资源包解压：82%,不消耗流量...",
                        "资源包解压：100%,不消耗流量...", "初始化游戏"});
  EXPECT_EQ(at(r.err, "资源包解压：0%"), std::string::npos);  // nothing is written while the percent is 0

  // Second start: the unpacked marker equals the packaged one, so nothing is unpacked.
  RunResult again = g.run(apk, "--has-zip");
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(at(again.out, "zip totalNum:"), std::string::npos);
  EXPECT_NE(at(again.out, "I game main ran"), std::string::npos);
}

TEST(Boot, ArchiveModeMarkerThatDiffersByALineBreakUnpacksAgain) {
  GameFixture g;
  archiveGame(g, "v1");
  std::string apk = g.pack();
  writeFile(fs::path(g.dataDir()) / "cfg", "v1\n");
  RunResult r = g.run(apk, "--has-zip");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(at(r.out, "zip totalNum:"), std::string::npos);
}

TEST(Boot, ArchiveModeFailedUnpackShowsTheErrorAndGoesNoFurther) {
  GameFixture g;
  g.assets["cfg"] = "v1";
  // An entry that climbs out of the data directory must never be written there.
  package_fixture::writePackage(g.dir / "lua.zip", {{"cfg", "v1"}, {"src/Lua/Main.lua", quittingMain}, {"../escape.lua", "x"}});
  g.assets["lua.zip"] = readFile(g.dir / "lua.zip");
  std::string apk = g.pack();
  RunResult r = g.run(apk, "--has-zip --frames 30");
  ASSERT_EQ(r.status, 3) << r.err;
  EXPECT_NE(at(r.err, "请检查存储空间，解压资源错误："), std::string::npos) << r.err;
  EXPECT_NE(at(r.err, "luahost: the game's script archive could not be unpacked (exit status 3)"), std::string::npos) << r.err;
  EXPECT_EQ(at(r.out, "--------->onInit"), std::string::npos);
  EXPECT_EQ(at(r.out, "game main ran"), std::string::npos);
  // As on a device, the failure may stay on screen instead.
  RunResult kept = g.run(apk, "--has-zip --frames 30 --keep-running");
  // With --keep-running the same failure no longer ends the player: it runs out its 30 frames and
  // exits with 0.
  EXPECT_EQ(kept.status, 0) << kept.err;
  // Seen from the data directory, "../escape.lua" names a file in its parent, so that is where it
  // would appear; the check comes last to cover both runs.
  EXPECT_FALSE(fs::exists(fs::path(g.dataDir()).parent_path() / "escape.lua"));
}

// A script archive that is no zip at all fails the boot the same way, rather than leaving the
// loading screen up for ever.
TEST(Boot, ArchiveModeScriptArchiveThatIsNoZipShowsTheError) {
  GameFixture g;
  g.assets["cfg"] = "v1";
  g.assets["lua.zip"] = "this is not a zip archive at all";
  RunResult r = g.run(g.pack(), "--has-zip --frames 30");
  ASSERT_EQ(r.status, 3) << r.err;
  EXPECT_NE(at(r.err, "请检查存储空间，解压资源错误："), std::string::npos) << r.err;
  EXPECT_EQ(at(r.out, "--------->onInit"), std::string::npos);
}

// The failure's text moves to the middle of the screen, a little above it, and stays whole on
// screen at any size: its lit pixels (the bar is green, below) lie inside the screen's width,
// centred, and a long error has the lines it needs (more than the three of the bar's text).
TEST(Boot, AFailedUnpackShowsItsErrorInTheMiddleOfTheScreen) {
  GameFixture g;
  g.assets["cfg"] = "v1";
  // Eight folders of 26 characters, with "../" and "escape.lua", give an entry name of 3 + 208 +
  // 10 = 221 characters, long enough to need several lines when the error shows it. The leading
  // "../" is what makes the unpack fail.
  std::string escaping = "../";
  for (int i = 0; i < 8; ++i) escaping += "a rather long folder name/";
  package_fixture::writePackage(g.dir / "lua.zip", {{"cfg", "v1"}, {escaping + "escape.lua", "x"}});
  g.assets["lua.zip"] = readFile(g.dir / "lua.zip");
  const std::string apk = g.pack();
  for (auto [width, height] : {std::pair{1280, 720}, std::pair{640, 360}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    fs::remove_all(g.dataDir());
    const std::string shot = (g.dir.path() / "failed.png").string();
    RunResult r = g.run(apk, "--has-zip --keep-running --frames 12 --screenshot 10:" + shot + " --size " + std::to_string(width) + "x" +
                                 std::to_string(height));
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_NE(at(r.err, "请检查存储空间，解压资源错误："), std::string::npos) << r.err;
    Picture p(shot);
    ASSERT_TRUE(p.loaded());
    // The box starts inside out, with left at width and right at -1, so the first lit pixel sets
    // all four edges. The red channel does the telling apart, since the green bar stays low in it.
    int lit = 0, left = width, right = -1, top = height, bottom = -1;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (p.at(x, y).r > 128) {
          ++lit;
          left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
        }
    ASSERT_GT(lit, 100);
    // At 1280 wide the margin is 64, so the text must lie within 65 to 1215 and its centre within
    // 576 to 704. The vertical offset is a fixed 64 pixels at both sizes: the centre is expected
    // near 296 of 720 and near 116 of 360, give or take 48.
    EXPECT_GT(left, width / 20);
    EXPECT_LT(right, width - width / 20);
    EXPECT_NEAR((left + right) / 2, width / 2, width / 20);
    EXPECT_NEAR((top + bottom) / 2, height / 2 - 64, 48);
    EXPECT_GT(bottom - top, 96);
  }
}

TEST(Boot, PackageModeReadsScriptsFromTheDataDirectoryFirstThenThePackage) {
  GameFixture g;
  g.assets["cfg"] = "v2";
  g.assets["src/Lua/Main.lua"] = R"(
local greet = require "game.greet"
function Main()
  print("main says " .. greet.word .. " and " .. require("game.packaged").word)
  Engine.Application.Quit()
end)";
  g.assets["src/Lua/game/greet.lua"] = "return { word = 'packaged greet' }";
  g.assets["src/Lua/game/packaged.lua"] = "return { word = 'from the package' }";
  std::string apk = g.pack();
  // Only greet has a copy in the data directory, so one run shows both halves of the search: the
  // stored copy wins over the packaged one, and packaged.lua, which has no stored copy, is still
  // found.
  writeFile(fs::path(g.dataDir()) / "src/Lua/game/greet.lua", "return { word = 'downloaded greet' }");
  // Without --has-zip a stored marker that differs from the packaged v2 does not cost the
  // downloaded greet.lua; the marker is logged and then replaced, as the last check shows.
  writeFile(fs::path(g.dataDir()) / "cfg", "v1");

  RunResult r = g.run(apk);
  ASSERT_EQ(r.status, 0) << r.err;
  // onInit8 is logged before onInit7, and the script's line falls between onInit7 and onInit9, so
  // Main has run before onInit9 appears. The numbers are out of sequence here because the log is.
  expectInOrder(r.out, {"I --------->Start", "I --------->setup", "I --------->onInit\n", "I --------->onInit2",
                        "I --------->onInit3", "I --------->onInit4", "I ****** localVersion:v1 apkVersionNum:v2 *******",
                        "I --------->onInit5", "I --------->onInit6", "I --------->onInit8", "I --------->onInit7",
                        "I main says downloaded greet and from the package", "I --------->onInit9"});
  EXPECT_EQ(readFile(fs::path(g.dataDir()) / "cfg"), "v2");
}

// The HTTP client library and its dependencies load with the first download, not at start-up; a
// download that cannot connect still ends with its error.
TEST(Boot, TheHttpClientLoadsWithTheFirstDownload) {
  GameFixture g;
  g.assets["cfg"] = "v";
  // mapped() looks for the library's name in the process's own memory map, which needs Linux's
  // /proc. Both "http client" lines are printed within one call of Main, so Download itself must
  // load the library before it returns. Quit sits in the completion callback, so the run lasts
  // until the failed connection is reported, with size -1.
  g.assets["src/Lua/Main.lua"] = R"(
local function mapped()
  local f = assert(io.open("/proc/self/maps"))
  local maps = f:read("*a")
  f:close()
  return maps:find("libcurl", 1, true) and "yes" or "no"
end
function Main()
  print("http client before: " .. mapped())
  local download = Engine.SceneObject.New("downloader"):AddComponent(WebDownload)
  download:Download("http://127.0.0.1:9/none", Engine.Application.persistentDataPath .. "/none",
    function(err, size) print("download done " .. tostring(err ~= nil) .. " " .. size) Engine.Application.Quit() end,
    function() end, false)
  print("http client after: " .. mapped())
end)";
  RunResult r = g.run(g.pack());
  ASSERT_EQ(r.status, 0) << r.err;
  expectInOrder(r.out, {"I http client before: no", "I http client after: yes", "I download done true -1"});
}

// The stored marker ends up as the packaged bytes exactly, whether it was missing, as long (rewritten
// in place), longer or shorter.
TEST(Boot, PackageModeLeavesExactlyThePackagedMarker) {
  // The longer case catches a rewrite that does not cut the file: "v2" written over the 11 bytes
  // of "version 1\r\n" would leave "v2rsion 1\r\n".
  const struct {
    const char* stored;  // nullptr: no stored marker
    const char* packaged;
  } cases[] = {{nullptr, "v2\n"}, {"v1\n", "v2\n"}, {"v2\n", "v2\n"}, {"version 1\r\n", "v2"}, {"1", "v2\n"}};
  for (const auto& c : cases) {
    GameFixture g;
    g.assets["cfg"] = c.packaged;
    g.assets["src/Lua/Main.lua"] = quittingMain;
    std::string apk = g.pack();
    if (c.stored) writeFile(fs::path(g.dataDir()) / "cfg", c.stored);
    RunResult r = g.run(apk);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(fs::path(g.dataDir()) / "cfg"), c.packaged) << (c.stored ? c.stored : "(none)");
  }
}

TEST(Boot, ScriptsSeeTheLoaderAndTheHostTables) {
  GameFixture g;
  g.assets["cfg"] = "v";
  // Each check runs under pcall, so a failing one prints FAIL with its error and the rest still
  // run and reach Quit. "missing" pins the text of require's error, which has to hold both "cannot
  // open" and the path that was searched. "instance is read-only" and "no New on a component" pass
  // only if the attempt raises an error.
  g.assets["src/Lua/Main.lua"] = R"(
local function check(name, fn)
  local ok, err = pcall(fn)
  print("check " .. name .. " " .. (ok and "ok" or ("FAIL " .. tostring(err))))
end
function Main()
  check("require", function() assert(require("game.util").answer == 42) end)
  check("lzma", function() assert(require("game.packed").value == "unpacked") end)
  check("missing", function()
    local ok, err = pcall(require, "game.nope")
    assert(not ok)
    assert(err:find("cannot open", 1, true), err)
    assert(err:find("\n\tno file 'src/Lua/game/nope.lua'", 1, true), err)
  end)
  check("instance is read-only", function()
    assert(not pcall(function() Script.LuaFileUtils.Instance = Script.LuaFileUtils.New() end))
  end)
  check("no New on a component", function() assert(not pcall(function() return AndroidZip.New() end)) end)
  check("no global LuaFileUtils", function() assert(LuaFileUtils == nil) end)
  check("lzma helper", function()
    local z = Codec.Compression.Lzma.SevenZipHelper
    local packed = z.Compress(Std.ByteArray.FromString("hello hello hello"))
    assert(z.isCompress(packed))
    assert(z.Decompress(packed):ToString() == "hello hello hello")
  end)
  Engine.Application.Quit()
end)";
  g.assets["src/Lua/game/util.lua"] = "return { answer = 42 }";
  std::string apk = g.pack();
  // This module exists only in the data directory and only in compressed form, so the "lzma" check
  // passes only if it is decoded before Lua compiles it.
  std::string packed = "return { value = 'unpacked' }";
  engine::Bytes lz = SevenZipHelper::Compress(engine::ByteBuffer(packed.begin(), packed.end()));
  writeFile(fs::path(g.dataDir()) / "src/Lua/game/packed.lua", std::string(lz->begin(), lz->end()));

  RunResult r = g.run(apk);
  ASSERT_EQ(r.status, 0) << r.err;
  // These names must repeat the ones in the script: a check missing from this list could print
  // FAIL and the test would still pass.
  for (const char* name : {"require", "lzma", "missing", "instance is read-only", "no New on a component",
                           "no global LuaFileUtils", "lzma helper"})
    EXPECT_NE(at(r.out, std::string("check ") + name + " ok"), std::string::npos) << name << "\n" << r.out;
}

// A read hook made from a Lua function cannot report a size: its packed buffer is decoded from its
// own length, and a cut one is an error naming the module rather than an empty module.
TEST(Boot, AScriptReadHookHandsOverPackedAndPlainModules) {
  GameFixture g;
  g.assets["cfg"] = "v";
  // The hook is set inside Main, so Main.lua itself is read before it exists. It answers by name:
  // "plain" gets source text, "cut" the packed buffer less its last 3 bytes, and other names the
  // whole packed buffer.
  g.assets["src/Lua/Main.lua"] = R"(
local z = Codec.Compression.Lzma.SevenZipHelper
local packed = z.Compress(Std.ByteArray.FromString("return { value = 'from the hook' }"))
local cut = Std.ByteArray.New(packed.Length - 3)
for i = 0, cut.Length - 1 do cut[i] = packed[i] end
function Main()
  local loader = Script.LuaFileUtils.Instance
  loader.ReadFileProxy = function(name)
    if name == nil then return nil end
    if name:find("plain", 1, true) then return Std.ByteArray.FromString("return 'plain from the hook'") end
    return name:find("cut", 1, true) and cut or packed
  end
  print("whole: " .. tostring(require("game.whole").value))
  print("plain: " .. tostring(require("game.plain")))
  local ok, err = pcall(require, "game.cut")
  print("cut: " .. tostring(ok) .. " " .. tostring(err))
  Engine.Application.Quit()
end)";
  // Packaged files with the same names and other contents show whether the hook's answer was used:
  // had whole.lua been read from the package, require would give a string and the line would read
  // "whole: nil".
  g.assets["src/Lua/game/whole.lua"] = "return 'the packaged file, never read'";
  g.assets["src/Lua/game/cut.lua"] = "return 'the packaged file, never read'";
  g.assets["src/Lua/game/plain.lua"] = "return 'the packaged file, never read'";

  RunResult r = g.run(g.pack());
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_NE(at(r.out, "I whole: from the hook"), std::string::npos) << r.out;
  EXPECT_NE(at(r.out, "I plain: plain from the hook"), std::string::npos) << r.out;
  EXPECT_NE(at(r.out, "I cut: false"), std::string::npos) << r.out;
  EXPECT_NE(at(r.out, "cannot decode 'game/cut'"), std::string::npos) << r.out;
}

// Status 1 stands for a start that failed and 2 for a command line that was refused. The expected
// texts are fragments searched for in the error output.
TEST(Player, ReportsStartFailuresAndBadArguments) {
  struct Case {
    std::string args;
    int status;
    std::string err;
  };
  TempDir dir;
  writeFile(dir / "blocker", "a file where the data directory should be");
  writeFile(dir / "game/assets/src/Lua/Main.lua", "function Main() end");
  const std::string game = " --dir " + (dir / "game").string() + " --data " + (dir / "data").string();
  // In the "blocker/sub" case both the package and the data directory are bad, and the data
  // directory is the one expected in the report, so it must be checked before the package is read
  // as a zip. The status 2 cases name files that need not exist, because the arguments are refused
  // first. 3000000000 is above 2147483647, the largest signed 32-bit integer.
  const Case cases[] = {
      {"run" + game + " --log " + dir.str(), 1, "cannot write log file " + dir.str() + ": Is a directory\n"},
      {"run" + game + " --log " + (dir / "none/game.log").string(), 1,
       "cannot write log file " + (dir / "none/game.log").string() + ": No such file or directory\n"},
      {"run --package /nonexistent.apk --data " + dir.str(), 1, "package not found"},
      {"run --package " + (dir / "blocker").string() + " --data " + (dir / "blocker/sub").string(), 1, "data directory"},
      {"run --package " + (dir / "blocker").string() + " --data " + dir.str(), 1,
       "package is not a readable zip file: " + (dir / "blocker").string() + " (Not a zip archive)"},
      {"run --package x.apk", 2, "needs --data"},
      {"run --package x.apk --data d --frobnicate", 2, "unknown option '--frobnicate'"},
      {"run --package x.apk --data d --frames", 2, "--frames needs a value"},
      {"run --package x.apk --data d --fps fast", 2, "invalid value for --fps"},
      {"run --package x.apk --data d --version-code 0", 2, "invalid value for --version-code"},
      {"run --package x.apk --data d --version-code 1.5", 2, "invalid value for --version-code"},
      {"run --package x.apk --data d --version-code 3000000000", 2, "invalid value for --version-code"},
      {"run --package x.apk --data d --obb-dir", 2, "--obb-dir needs a value"},
      {"frobnicate", 2, "unknown command"},
  };
  for (const Case& c : cases) {
    RunResult r = GameFixture::player(c.args);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_NE(at(r.err, c.err), std::string::npos) << c.args << ": " << r.err;
  }
}

TEST(Player, ListsItsOptionsAndVersion) {
  RunResult version = GameFixture::player("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("luahost ", 0), 0u) << version.out;
  for (const char* command : {"run", "pack"}) {
    RunResult help = GameFixture::player(std::string(command) + " --help");
    EXPECT_EQ(help.status, 0) << command;
    EXPECT_NE(at(help.out, std::string("usage: luahost ") + command), std::string::npos) << help.out;
    EXPECT_NE(at(help.out, "  --help "), std::string::npos) << help.out;
  }
  EXPECT_NE(at(GameFixture::player("run --help").out, "  --pointer FRAME:ACTION "), std::string::npos);
  EXPECT_NE(at(GameFixture::player("pack --help").out, "  -o FILE "), std::string::npos);
}

TEST(Player, PacksAssetsAndTheScriptArchive) {
  GameFixture g;
  g.assets["cfg"] = "v";
  g.assets["img/bg.png"] = "png";
  // g.lua gets no cfg on purpose: the packer has to add it from the assets, which the listing of
  // the inner archive checks.
  g.lua["src/Lua/Main.lua"] = "x";
  std::string apk = g.pack();
  std::string listing = capture("unzip -Z1 " + shellQuote(apk));
  EXPECT_NE(at(listing, "assets/cfg\n"), std::string::npos) << listing;
  EXPECT_NE(at(listing, "assets/img/bg.png\n"), std::string::npos) << listing;
  EXPECT_NE(at(listing, "assets/lua.zip\n"), std::string::npos) << listing;
  std::string inner = capture("unzip -p " + shellQuote(apk) + " assets/lua.zip > " + shellQuote((g.dir / "l.zip").string()) +
                              " && unzip -Z1 " + shellQuote((g.dir / "l.zip").string()));
  // The package's marker goes into the archive too, or every start would unpack again.
  EXPECT_EQ(inner, "src/Lua/Main.lua\ncfg\n");
  EXPECT_EQ(capture("unzip -p " + shellQuote((g.dir / "l.zip").string()) + " cfg"), "v");

  // An archive whose own marker differs is refused before anything is written.
  GameFixture differing;
  differing.assets["cfg"] = "v2";
  differing.lua["cfg"] = "v1";
  differing.lua["src/Lua/Main.lua"] = "x";
  EXPECT_THROW(differing.pack(), std::runtime_error);
  // pack() only throws, so the command is run again directly to see its status and message. It
  // reuses the asset and script folders that the failed pack() left beside game.apk, and writes to
  // a new name so that the last check concerns this run alone.
  auto r = GameFixture::player("pack --assets " + shellQuote((differing.dir / "game.apk.assets").string()) + " --lua " +
                               shellQuote((differing.dir / "game.apk.lua").string()) + " -o " +
                               shellQuote((differing.dir / "other.apk").string()));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("differs from"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("would unpack its scripts on every start"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(differing.dir / "other.apk"));
}
