// The player as users install it: an installed tree moved elsewhere, and the Debian package's files
// unpacked into a folder, both still find their renderer and take a picture.
#include <gtest/gtest.h>

#include <filesystem>

#include "player/GameFixture.h"
#include "player/Picture.h"

namespace fs = std::filesystem;

namespace {

using testing_support::capture;
using testing_support::GameFixture;
using testing_support::Picture;
using testing_support::shellQuote;

// A game whose one widget fills the screen's top-left quarter in green.
std::string greenGame(GameFixture& game) {
  game.addBoxModule();
  game.assets["src/Lua/Main.lua"] = R"(function Main() require("box")("Green", 0, 0, 80, 60, 0, 1, 0) end)";
  return game.pack();
}

// Runs `program` on the game with a picture after frame 2 and checks its green corner.
void expectPicture(GameFixture& game, const std::string& apk, const fs::path& program) {
  ASSERT_TRUE(fs::exists(program)) << program;
  std::string shot = (game.dir.path() / (program.parent_path().parent_path().filename().string() + ".png")).string();
  auto r = GameFixture::player("run --package " + shellQuote(apk) + " --data " + shellQuote(game.dataDir()) +
                                   " --fps 0 --frames 2 --size 160x120 --screenshot 2:" + shellQuote(shot),
                               program.string());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  Picture p(shot);
  ASSERT_TRUE(p.loaded()) << r.err;
  EXPECT_TRUE(near(p.at(10, 10), {0, 255, 0})) << text(p.at(10, 10));
  EXPECT_TRUE(near(p.at(120, 100), {0, 0, 0})) << text(p.at(120, 100));
}

TEST(Install, AMovedTreeFindsItsRenderer) {
  GameFixture game;
  std::string apk = greenGame(game);
  fs::path first = game.dir.path() / "first", moved = game.dir.path() / "moved";
  int status = -1;
  std::string out = capture("cmake --install " + shellQuote(testing_support::binaryDir()) + " --prefix " +
                                shellQuote(first.string()) + " 2>&1",
                            &status);
  ASSERT_EQ(status, 0) << out;
  fs::rename(first, moved);
  expectPicture(game, apk, moved / "bin/luahost");
}

TEST(Install, DebianPackageRunsFromItsFiles) {
  if (std::system("command -v dpkg-deb >/dev/null 2>&1 && command -v dpkg-shlibdeps >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "dpkg-deb or dpkg-shlibdeps is not installed";
  GameFixture game;
  std::string apk = greenGame(game);
  fs::path out = game.dir.path() / "deb", root = game.dir.path() / "root";
  int status = -1;
  std::string log = capture("cpack -G DEB --config " + shellQuote(testing_support::binaryDir() + "/CPackConfig.cmake") +
                                " -B " + shellQuote(out.string()) + " 2>&1",
                            &status);
  ASSERT_EQ(status, 0) << log;
  fs::path deb;
  for (const auto& entry : fs::directory_iterator(out))
    if (entry.path().extension() == ".deb") deb = entry.path();
  ASSERT_FALSE(deb.empty()) << log;
  std::string fields = capture("dpkg-deb -f " + shellQuote(deb.string()) + " Package Depends", &status);
  ASSERT_EQ(status, 0);
  EXPECT_NE(fields.find("Package: luahost"), std::string::npos) << fields;
  // The module's own libraries, found by dpkg-shlibdeps, and those opened on first use.
  for (const char* dependency : {"libsdl2", "libluajit", "libcurl4", "fonts-wqy-microhei"})
    EXPECT_NE(fields.find(dependency), std::string::npos) << dependency << " missing in\n" << fields;
  std::string files = capture("dpkg-deb -c " + shellQuote(deb.string()), &status);
  EXPECT_NE(files.find("./usr/bin/luahost"), std::string::npos) << files;
  EXPECT_NE(files.find("/luahost/luahost-render.so"), std::string::npos) << files;
  ASSERT_EQ(capture("dpkg-deb -x " + shellQuote(deb.string()) + " " + shellQuote(root.string()), &status), "");
  ASSERT_EQ(status, 0);
  expectPicture(game, apk, root / "usr/bin/luahost");
}

}  // namespace
