// The player's log on a terminal and in a file: level filter, time prefix, and nothing lost when the
// process is stopped.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <string>

#include "player/GameFixture.h"

using namespace testing_support;

namespace {
// Runs a game of this Main with --log into log, stopped after the given seconds by default with two
// SIGTERMs: the first asks for a quit at the end of the frame, the second ends a frame that never
// does.
RunResult runStopped(GameFixture& g, const std::string& main, const std::string& log, int seconds,
                     const std::string& stop = "kill -TERM $!; sleep 0.3; kill -TERM $!") {
  g.assets["cfg"] = "v";
  g.assets["src/Lua/Main.lua"] = main;
  return GameFixture::player("run --package " + shellQuote(g.pack()) + " --data " + shellQuote(g.dataDir()) +
                             " --log " + shellQuote(log) + " & sleep " + std::to_string(seconds) + "; " + stop +
                             "; wait $!");
}

// A Main that prints n lines, then spins in a frame that never ends.
std::string floodThenSpin(int n) {
  return "function Main()\n  for i = 1, " + std::to_string(n) + " do print('line ' .. i) end\n  while true do end\nend\n";
}

// Standard output and the log file each hold the flood's lines once, in order, from its first on.
void expectTheFlood(const RunResult& r, const std::string& log, int n) {
  std::string lines;
  for (int i = 1; i <= n; ++i) lines += "I line " + std::to_string(i) + "\n";
  for (const std::string& written : {r.out, readFile(log)}) {
    size_t first = written.find("I line 1\n");
    ASSERT_NE(first, std::string::npos);
    EXPECT_TRUE(written.compare(first, std::string::npos, lines) == 0) << written.size() - first << " bytes from the first line";
  }
}
}  // namespace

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
  // The host's own timings are debug lines, shown by default; info hides them and keeps print.
  RunResult all = g.run(apk);
  EXPECT_NE(all.out.find("\nD Register lua type cost time: "), std::string::npos) << all.out;
  RunResult info = g.run(apk, "--log-level info");
  EXPECT_EQ(info.out.find("Register lua type cost time"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("\nI hi\n"), std::string::npos) << info.out;
  EXPECT_EQ(g.run(apk, "--log-level loud").status, 2);
}

namespace {

// The part of a log from the line "I <<" to the line "I >>".
std::string between(const std::string& log) {
  size_t from = log.find("I <<\n");
  size_t to = log.find("I >>\n");
  return from == std::string::npos || to == std::string::npos ? "(markers missing)" : log.substr(from, to + 5 - from);
}

}  // namespace

// print's text on standard output and in the file alike, also for a line larger than the buffer
// that is handed to the writer thread within the frame.
TEST(PlayerLog, PrintedLinesReachStandardOutputAndTheFileAsWritten) {
  GameFixture g;
  g.assets["cfg"] = "v";
  g.assets["src/Lua/Main.lua"] = R"(function Main()
  print("<<")
  print("one\ntwo\n")
  print("a\0b")
  print(1, 2.5, nil, true)
  print(setmetatable({}, {__tostring = function() return "T\nU" end}), "x")
  print(("x"):rep(3000000))
  local many = {}
  for i = 1, 40 do many[i] = i end
  print(unpack(many))
  local ok, err = pcall(print, setmetatable({}, {__tostring = function() error("no text") end}))
  print(ok, (err:gsub("^.-: ", "")))
  print()
  print(">>")
  Engine.Application.Quit()
end)";
  std::string apk = g.pack();
  std::string log = (g.dir / "game.log").string();
  RunResult r = g.run(apk, "--log " + shellQuote(log));
  ASSERT_EQ(r.status, 0) << r.err;
  std::string many = "1";
  for (int i = 2; i <= 40; ++i) many += "\t" + std::to_string(i);
  const std::string expected = "I <<\nI one\n  two\n  \n" + std::string("I a\0b\n", 6) + "I 1\t2.5\tnil\ttrue\nI T\n  U\tx\nI " +
                               std::string(3000000, 'x') + "\nI " + many + "\nI false\tno text\nI \nI >>\n";
  EXPECT_TRUE(between(r.out) == expected) << between(r.out).substr(0, 200);
  EXPECT_TRUE(between(readFile(log)) == expected);
}

// Lines handed to the writer thread in a flood, then a stop while the game spins: every line once,
// in order. A second run with the same --log starts the file afresh.
TEST(PlayerLog, AStopAfterAFloodLosesNoLineAndWritesNoneTwice) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "signals wait for the spinning script under ThreadSanitizer";
#endif
  GameFixture g;
  std::string log = (g.dir / "game.log").string();
  RunResult r = runStopped(g, floodThenSpin(200000),
                           log, 3);
  EXPECT_EQ(r.status, 128 + 15);
  expectTheFlood(r, log, 200000);

  g.assets["src/Lua/Main.lua"] = "function Main() print('second run') Engine.Application.Quit() end";
  RunResult second = g.run(g.pack(), "--log " + shellQuote(log));
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(readFile(log), second.out);
}

// A signal that ends the process at once (here SIGQUIT) while the game spins after a flood: the
// handler writes every line, those still waiting on the game's thread last, before the process dies.
TEST(PlayerLog, ACrashSignalWritesEveryLineBeforeTheProcessDies) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "signals wait for the spinning script under ThreadSanitizer";
#endif
  const rlimit noCore{0, 0};
  ASSERT_EQ(::setrlimit(RLIMIT_CORE, &noCore), 0);  // inherited by the player
  GameFixture g;
  std::string log = (g.dir / "game.log").string();
  RunResult r = runStopped(g, floodThenSpin(50000),
                           log, 2, "kill -QUIT $!");
  EXPECT_EQ(r.status, 128 + SIGQUIT);
  expectTheFlood(r, log, 50000);
}

TEST(PlayerLog, AStoppedProcessLosesNothingLoggedBeforeTheStop) {
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer holds a signal back until the thread calls into the C library, which a script
  // spinning in compiled code never does.
  GTEST_SKIP() << "signals wait for the spinning script under ThreadSanitizer";
#endif
  GameFixture g;
  std::string log = (g.dir / "game.log").string();
  RunResult r = runStopped(g, "function Main()\n  print('before the hang')\n  while true do end\nend\n", log, 2);
  EXPECT_EQ(r.status, 128 + 15);
  EXPECT_NE(r.out.find("I before the hang\n"), std::string::npos) << r.out;
  EXPECT_NE(readFile(log).find("I before the hang\n"), std::string::npos);
}

// print goes through the log and io.write straight to standard output; both reach it in the order
// the script made them, within a frame, across frames and on the way out through os.exit.
TEST(PlayerLog, PrintAndIoWriteReachStandardOutputInTheScriptsOrder) {
  GameFixture g;
  g.assets["cfg"] = "v";
  g.assets["src/Lua/Main.lua"] = R"(
local frames = 0
function Main()
  print("one") io.write("two\n") print("three") io.stdout:write("four\n") print("five")
  local o = Engine.SceneObject.New("Later")
  _G.bind = function(c) c.onUpdate = function()
    frames = frames + 1
    if frames == 2 then io.write("seven\n") print("eight") end
    if frames == 3 then print("nine") io.write("ten\n") os.exit(0) end
  end end
  o:AddComponent(LuaBehaviour)
  io.write("six\n")
end)";
  RunResult r = g.run(g.pack());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::string script;
  for (size_t at = 0; at < r.out.size();) {
    size_t end = r.out.find('\n', at);
    std::string line = r.out.substr(at, end - at);
    at = end + 1;
    for (const char* word : {"one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten"})
      if (line == word || line == std::string("I ") + word) script += line + "|";
  }
  EXPECT_EQ(script, "I one|two|I three|four|I five|six|seven|I eight|I nine|ten|") << r.out;
}
