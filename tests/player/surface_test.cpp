// The whole script surface through the player: a game walks the table of every class the scripts
// reach, with its kind, and every member with its kind (scripts/surface.lua).
#include <gtest/gtest.h>

#include <filesystem>

#include "player/GameFixture.h"

using namespace testing_support;

TEST(Surface, EveryClassAndMemberAnswersWithItsKind) {
  GameFixture g;
  g.assets["src/Lua/Main.lua"] = readFile(std::filesystem::path(sourceDir()) / "tests/player/scripts/surface.lua");
  RunResult r = g.run(g.pack(), "--frames 5");
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("surface: 20 classes, "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" members, 9 nested callback types, 0 differences"), std::string::npos) << r.out;
}
