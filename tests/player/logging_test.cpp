// The player's log on a terminal and in a file: level filter, time prefix, and nothing lost when the
// process is stopped.
#include <gtest/gtest.h>


#include "player/GameFixture.h"

using namespace testing_support;

TEST(PlayerLog, LevelFiltersStandardOutputWhileTheFileKeepsEverythingWithTimes) {
  GameFixture g;
  g.assets["cfg"] = "v";
  g.assets["src/Lua/Main.lua"] = R"(function Main()
  print("hi")
  Engine.Log.Warning("careful")
  Engine.Log.Error("bad")
  Engine.Application.Quit()
end)";
  std::string apk = g.pack();
  std::string log = (g.dir / "game.log").string();
  RunResult r = g.run(apk, "--log-level warning --log-time --log " + shellQuote(log));
  ASSERT_EQ(r.status, 0) << r.err;
  // Each line: the seconds, right-aligned with three decimals, then the line as without --log-time.
  std::string untimed;
  for (size_t at = 0; at < r.out.size();) {
    size_t end = r.out.find('\n', at);
    std::string line = r.out.substr(at, end - at);
    size_t blank = line.find(' ', line.find_first_not_of(' '));
    ASSERT_NE(blank, std::string::npos) << r.out;
    std::string stamp = line.substr(0, blank);
    EXPECT_EQ(stamp.size(), 9u) << line;
    EXPECT_EQ(stamp[stamp.size() - 4], '.') << line;
    untimed += line.substr(blank + 1) + "\n";
    at = end + 1;
  }
  EXPECT_EQ(untimed, "W careful\nE bad\n");
  std::string file = readFile(log);
  EXPECT_NE(file.find(" I hi\n"), std::string::npos) << file;
  EXPECT_NE(file.find(" I --------->Start\n"), std::string::npos) << file;

  RunResult errorsOnly = g.run(apk, "--log-level error");
  EXPECT_EQ(errorsOnly.out, "E bad\n");
  EXPECT_EQ(g.run(apk, "--log-level loud").status, 2);
}

TEST(PlayerLog, AStoppedProcessLosesNothingLoggedBeforeTheStop) {
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer holds a signal back until the thread calls into the C library, which a script
  // spinning in compiled code never does.
  GTEST_SKIP() << "signals wait for the spinning script under ThreadSanitizer";
#endif
  GameFixture g;
  g.assets["cfg"] = "v";
  g.assets["src/Lua/Main.lua"] = "function Main()\n  print('before the hang')\n  while true do end\nend\n";
  std::string apk = g.pack();
  std::string log = (g.dir / "game.log").string();
  RunResult r = GameFixture::player("run --package " + shellQuote(apk) + " --data " + shellQuote(g.dataDir()) +
                                    " --log " + shellQuote(log) + " & sleep 2; kill -TERM $!; wait $!");
  EXPECT_EQ(r.status, 128 + 15);
  EXPECT_NE(r.out.find("I before the hang\n"), std::string::npos) << r.out;
  EXPECT_NE(readFile(log).find("I before the hang\n"), std::string::npos);
}
