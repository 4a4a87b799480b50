// Every way out of a run keeps what the game wrote: a stop signal quits at the end of the frame,
// os.exit and Quit(code) leave with their status after OnQuit, and an output that failed (a
// picture, the log file) turns a run that went well into exit status 4.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "player/GameFixture.h"
#include "support/SmallFileSystem.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// A game that keeps a file open (written, never flushed) and has OnQuit write to it and print.
std::string keepingMain(const std::string& body) {
  return R"(local kept
function Main()
  kept = io.open(Engine.Application.persistentDataPath .. "/kept.txt", "w")
  kept:write("main\n")
  print("x")
)" + body + R"(
end
function OnQuit()
  kept:write("onquit\n")
  print("onquit")
end
)";
}

std::string kept(GameFixture& g) { return readFile(fs::path(g.dataDir()) / "kept.txt"); }

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

struct Exit {
  const char* call;
  int status;
};

}  // namespace

TEST(Exits, OsExitAndQuitLeaveWithTheirStatusAfterOnQuitWithTheWholeLog) {
  const Exit cases[] = {
      {"os.exit(5)", 5},   {"os.exit(true)", 0}, {"os.exit(false)", 1},
      {"os.exit()", 0},    {"Engine.Application.Quit(7)", 7}, {"Engine.Application.Quit()", 0},
  };
  for (const Exit& c : cases) {
    SCOPED_TRACE(c.call);
    GameFixture g;
    g.assets["cfg"] = "v";
    g.assets["src/Lua/Main.lua"] = keepingMain(std::string("  ") + c.call + "\n  print('after')");
    std::string log = (g.dir.path() / "run.log").string();
    RunResult r = g.run(g.pack(), "--log " + shellQuote(log));
    EXPECT_EQ(r.status, c.status) << r.err;
    for (const std::string& written : {r.out, readFile(log)}) {
      EXPECT_NE(written.find("I x\n"), std::string::npos) << written;
      EXPECT_EQ(count(written, "I onquit\n"), 1u) << written;
    }
    EXPECT_EQ(kept(g), "main\nonquit\n");
    // os.exit leaves at once; Quit returns and leaves at the end of the frame.
    EXPECT_EQ(r.out.find("I after\n") != std::string::npos, std::string(c.call).starts_with("Engine")) << r.out;
  }
}

// os.exit from OnQuit ends the quit with its status; OnQuit does not run a second time.
TEST(Exits, OsExitInsideOnQuitRunsItOnce) {
  GameFixture g;
  g.assets["cfg"] = "v";
  g.assets["src/Lua/Main.lua"] =
      "function Main() Engine.Application.Quit(2) end\nfunction OnQuit() print('onquit') os.exit(6) end\n";
  RunResult r = g.run(g.pack());
  EXPECT_EQ(r.status, 6) << r.err;
  EXPECT_EQ(count(r.out, "I onquit\n"), 1u) << r.out;
}

TEST(Exits, AStatusThatIsNoNumberIsAScriptError) {
  const std::pair<const char*, const char*> cases[] = {
      {"os.exit('x')", "E src/Lua/Main.lua:1: bad argument #1 to 'exit' (number expected, got string)\n"},
      {"Engine.Application.Quit('x')", "E Application.Quit: bad argument #1 (number expected, got string)\n"},
  };
  for (auto [call, error] : cases) {
    SCOPED_TRACE(call);
    GameFixture g;
    g.assets["cfg"] = "v";
    g.assets["src/Lua/Main.lua"] = std::string("function Main() ") + call + " end";
    RunResult r = g.run(g.pack(), "--frames 3");
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.out.find(error), std::string::npos) << r.out;
  }
}

namespace {

// Runs the game with --log in the background, sends the signals (by name) once the log has the
// line "I ready", pausing between them, and waits for it.
RunResult runSignalled(GameFixture& g, const std::string& log, const std::vector<std::string>& signals,
                       const std::string& extra = "") {
  std::string script = shellQuote(binaryDir() + "/luahost") + " run --package " + shellQuote(g.pack()) + " --data " +
                       shellQuote(g.dataDir()) + " --log " + shellQuote(log) + " " + extra + " 2>/dev/null & pid=$!; " +
                       "i=0; until grep -q '^I ready' " + shellQuote(log) + " 2>/dev/null || [ $i -ge 600 ]; do sleep 0.05; i=$((i+1)); done; ";
  for (const std::string& s : signals) script += "kill -s " + s + " $pid; sleep 0.3; ";
  script += "wait $pid";
  RunResult r;
  r.out = capture("sh -c " + shellQuote(script), &r.status);
  return r;
}

// The lines "I f<frame> <n>" among the others: n counts up from 1 over the whole run, no line is
// cut or written twice. "" or the first fault; *lines is how many there are, *after what follows the
// last of them.
std::string checkCountedLines(const std::string& log, long* lines, std::string* after) {
  long expected = 1;
  size_t afterLast = log.size();
  for (size_t at = 0; at < log.size();) {
    size_t end = log.find('\n', at);
    if (end == std::string::npos) return "a cut line at the end: " + log.substr(at, 100);
    if (log.compare(at, 3, "I f") == 0) {
      std::string line = log.substr(at, end - at);
      if (line != "I f" + std::to_string(std::atol(line.c_str() + 3)) + " " + std::to_string(expected))
        return "line " + std::to_string(expected) + " reads '" + line.substr(0, 100) + "'";
      ++expected;
      afterLast = end + 1;
    }
    at = end + 1;
  }
  *lines = expected - 1;
  *after = log.substr(afterLast);
  return "";
}

}  // namespace

// The first stop signal quits at the end of the frame: OnQuit runs, the file the game keeps is
// flushed, and the log ends with OnQuit's line, also while every frame hands over a megabyte of
// lines to the writer thread.
TEST(Exits, AStopSignalQuitsAtTheEndOfTheFrame) {
  const std::pair<const char*, int> signals[] = {{"TERM", SIGTERM}, {"INT", SIGINT}, {"HUP", SIGHUP}};
  for (auto [name, number] : signals) {
    SCOPED_TRACE(name);
    GameFixture g;
    g.assets["cfg"] = "v";
    g.assets["src/Lua/Main.lua"] = keepingMain(R"(
  local frame, n = 0, 0
  local b = Engine.SceneObject.New("flood"):AddComponent(LuaBehaviour)
  b.component = {}
  b.onUpdate = function()
    frame = frame + 1
    for i = 1, 100000 do n = n + 1 print("f" .. frame .. " " .. n) end
    if frame == 3 then Engine.Log.Info("ready") end
  end)");
    std::string log = (g.dir.path() / "run.log").string();
    RunResult r = runSignalled(g, log, {name}, "--fps 30");
    EXPECT_EQ(r.status, 128 + number);
    EXPECT_EQ(kept(g), "main\nonquit\n");
    for (const std::string& written : {r.out, readFile(log)}) {
      long lines = 0;
      std::string rest;
      EXPECT_EQ(checkCountedLines(written, &lines, &rest), "");
      EXPECT_GE(lines, 3 * 100000);
      EXPECT_EQ(lines % 100000, 0) << "the last frame is whole";
      // The quit comes after frame 3 (its "ready" last) or a later one.
      EXPECT_TRUE(rest == "I onquit\n" || rest == "I ready\nI onquit\n") << rest.substr(0, 300);
    }
  }
}

// A frame that never ends: the first signal waits for it, the second ends the process at once with
// every line logged so far, each once and in order.
TEST(Exits, ASecondStopSignalEndsALongFrameAtOnce) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "signals wait for the spinning script under ThreadSanitizer";
#endif
  GameFixture g;
  g.assets["cfg"] = "v";
  g.assets["src/Lua/Main.lua"] = keepingMain(R"(
  for n = 1, 200000 do print("f1 " .. n) end
  Engine.Log.Info("ready")
  local b = Engine.SceneObject.New("spin"):AddComponent(LuaBehaviour)
  b.component = {}
  b.onUpdate = function() while true do end end)");
  std::string log = (g.dir.path() / "run.log").string();
  RunResult r = runSignalled(g, log, {"TERM", "TERM"});
  EXPECT_EQ(r.status, 128 + SIGTERM);
  for (const std::string& written : {r.out, readFile(log)}) {
    long lines = 0;
    std::string rest;
    EXPECT_EQ(checkCountedLines(written, &lines, &rest), "");
    EXPECT_EQ(lines, 200000);
    EXPECT_TRUE(rest.starts_with("I ready\n")) << rest.substr(0, 300);
    EXPECT_EQ(rest.find("I onquit"), std::string::npos) << "the frame never ended";
  }
}

TEST(Exits, FailedOutputsEndTheRunWithStatusFourAndNameWhatFailed) {
  GameFixture g;
  g.assets["cfg"] = "v";
  g.assets["src/Lua/Main.lua"] = keepingMain("");
  std::string apk = g.pack();
  std::string shot = (g.dir.path() / "shot.png").string();
  struct Case {
    std::string args;
    int status;
    std::string message;  // on standard error
  } cases[] = {
      {"--frames 3 --screenshot 2:/dev/full", 4, "luahost: cannot write screenshot /dev/full: No space left on device\n"},
      {"--frames 3 --screenshot 500:" + shot, 4, "luahost: screenshot 500:" + shot + " was never taken (the run ended after frame 3)\n"},
      {"--frames 3 --log /dev/full", 4, "luahost: cannot write log file /dev/full: No space left on device\n"},
      // The stronger status wins; the failed output is still named.
      {"--frames 3 --log /dev/full --screenshot 500:" + shot, 4, "luahost: cannot write log file /dev/full"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    RunResult r = g.run(apk, c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(kept(g), "main\nonquit\n") << "the game ran to its end";
  }
  EXPECT_FALSE(fs::exists(shot));
}

// Several pictures are written on the writer's thread: the same bytes as one written on the game's
// thread, each failure still named and counted in the status, the run waiting for the last one.
TEST(Exits, SeveralPicturesAreWrittenWholeOffTheGamesThreadAndTheirFailuresCount) {
  GameFixture g;
  g.assets["cfg"] = "v";
  g.assets["src/Lua/Main.lua"] = keepingMain("");
  std::string apk = g.pack();
  const fs::path one = g.dir.path() / "one.png", first = g.dir.path() / "first.png", last = g.dir.path() / "last.png";
  RunResult single = g.run(apk, "--frames 4 --fixed-clock --screenshot 2:" + one.string());
  ASSERT_EQ(single.status, 0) << single.err;
  RunResult several = g.run(apk, "--frames 4 --fixed-clock --screenshot 2:" + first.string() +
                                     " --screenshot 3:/dev/full --screenshot 4:" + last.string());
  EXPECT_EQ(several.status, 4);
  EXPECT_NE(several.err.find("luahost: cannot write screenshot /dev/full: No space left on device\n"), std::string::npos)
      << several.err;
  EXPECT_EQ(readFile(first), readFile(one));
  ASSERT_TRUE(fs::exists(last));
  EXPECT_GT(fs::file_size(last), 1000u);
  EXPECT_EQ(readFile(last).substr(1, 3), "PNG");
}

// The game's own status and a failed start win over a failed output.
TEST(Exits, TheGamesStatusAndAFailedStartWinOverAFailedOutput) {
  GameFixture g;
  g.assets["cfg"] = "v";
  const Exit cases[] = {{"function Main() Engine.Application.Quit(7) end", 7}, {"function Main() error('no') end", 3}};
  for (const Exit& c : cases) {
    SCOPED_TRACE(c.call);
    g.assets["src/Lua/Main.lua"] = c.call;
    RunResult r = g.run(g.pack(), "--screenshot 500:" + (g.dir.path() / "late.png").string());
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find("was never taken"), std::string::npos) << r.err;
  }
}

// On a full file system a picture leaves no cut file under its name (nor a part file), and a log
// file that fills up is reported.
TEST(Exits, AFullDiskLeavesNoCutPictureAndReportsTheLog) {
  GameFixture g;
  SmallFileSystem small(g.dir.path() / "small", "64k");
  if (small.where.empty()) GTEST_SKIP() << "needs root and a tmpfs mount to fill a file system";
  g.assets["cfg"] = "v";
  // Noise does not compress: the picture is larger than the file system.
  g.assets["src/Lua/Main.lua"] = R"(function Main()
  local t = Engine.Texture.New(256, 256)
  math.randomseed(1)
  for y = 0, 255 do for x = 0, 255 do t:SetPixel(x, y, Engine.Color.New(math.random(), math.random(), math.random(), 1)) end end
  t:Apply()
  local raw = Engine.SceneObject.New("noise"):AddComponent(Engine.UI.RawImage)
  raw.texture = t
  raw.rect = Engine.Rect.New(0, 0, 256, 256)
  for i = 1, 20000 do print("a line of the log that fills the disk " .. i) end
end)";
  fs::path shot = small.where / "shot.png";
  RunResult r = g.run(g.pack(), "--frames 3 --size 256x256 --screenshot 2:" + shellQuote(shot.string()) + " --log " +
                                    shellQuote((small.where / "run.log").string()));
  EXPECT_EQ(r.status, 4);
  EXPECT_NE(r.err.find("luahost: cannot write screenshot " + shot.string() + ": No space left on device\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("luahost: cannot write log file " + (small.where / "run.log").string() + ": No space left on device\n"),
            std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(shot));
  EXPECT_FALSE(fs::exists(shot.string() + ".part"));
}
