// Engine.Report through the player: the JSON lines a script's bytes make, when they reach the
// channel (each frame's end, os.exit, a stopping signal), and the runs whose report cannot be written.
#include <gtest/gtest.h>

#include "player/GameFixture.h"

using namespace testing_support;

namespace {

std::string reportOf(GameFixture& g, const std::string& main, const std::string& args = "--frames 5") {
  g.assets["cfg"] = "v";
  g.assets["src/Lua/Main.lua"] = main;
  std::string report = (g.dir.path() / "report.jsonl").string();
  RunResult r = g.run(g.pack(), "--report " + shellQuote(report) + " " + args);
  EXPECT_EQ(r.status, 0) << r.err << r.out;
  return readFile(report);
}

}  // namespace

TEST(Report, AnyBytesOfAScriptBecomeOneValidJsonLine) {
  struct Case {
    const char* call;
    const char* line;
  };
  const Case cases[] = {
      {R"(Request("login", 12.5, true))", R"({"type":"request","name":"login","ms":12.5,"ok":true})"},
      {R"(Request("echo", 0, false, "closed"))", R"({"type":"request","name":"echo","ms":0,"ok":false,"message":"closed"})"},
      {R"(Request("a\"b\\c", 1, true, "x\ny\rz\tw"))", R"({"type":"request","name":"a\"b\\c","ms":1,"ok":true,"message":"x\ny\rz\tw"})"},
      // Control characters, NUL and DEL escaped; ill-formed UTF-8 as U+FFFD, well-formed kept.
      {R"(Request("\1\0\127", 1, true, "\255ok\200\230\188\162"))",
       "{\"type\":\"request\",\"name\":\"\\u0001\\u0000\\u007f\",\"ms\":1,\"ok\":true,\"message\":\"\xEF\xBF\xBDok\xEF\xBF\xBD\xE6\xBC\xA2\"}"},
      {R"(Request("slow", 1e6 / 3, true))", R"({"type":"request","name":"slow","ms":333333.3333333333,"ok":true})"},
      {R"(Event("players", 7))", R"({"type":"event","name":"players","value":7})"},
      {R"(Event("mode", "fast"))", R"({"type":"event","name":"mode","value":"fast"})"},
      {R"(Event("nan", 0 / 0))", R"({"type":"event","name":"nan","value":null})"},
  };
  std::string main = "function Main()\n";
  std::string expected;
  for (const Case& c : cases) {
    main += std::string("  Engine.Report.") + c.call + "\n";
    expected += std::string(c.line) + "\n";
  }
  GameFixture g;
  EXPECT_EQ(reportOf(g, main + "end\n"), expected);
}

TEST(Report, BadArgumentsAreScriptErrorsWithOrWithoutAChannel) {
  const char* main = R"(function Main()
  for _, call in ipairs({
    function() Engine.Report.Request("x", -1, true) end,
    function() Engine.Report.Request("x", 1 / 0, true) end,
    function() Engine.Report.Request("x", 1) end,
    function() Engine.Report.Request({}, 1, true) end,
    function() Engine.Report.Event("x", {}) end,
  }) do
    local ok, err = pcall(call)
    print(ok, err)
  end
end
)";
  for (const char* args : {"--frames 1", "--frames 1 --report /dev/null"}) {
    GameFixture g;
    g.assets["cfg"] = "v";
    g.assets["src/Lua/Main.lua"] = main;
    RunResult r = g.run(g.pack(), args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("bad argument #2 (a finite number of milliseconds, 0 or more expected, got number)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("bad argument #3 (boolean expected, got no value)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("bad argument #1 (string expected, got table)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("bad argument #2 (number or string expected, got table)"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("I true"), std::string::npos) << r.out;
  }
}

TEST(Report, LinesReachTheChannelAtTheEndOfTheirFrame) {
  // On frame 3 the script reads its own report: the lines of frames 1 and 2 are there, none later.
  const char* main = R"(local frame = 0
function Main()
  Engine.SceneObject.New("t"):AddComponent(LuaBehaviour)
end
function bind(c)
  c.onUpdate = function()
    frame = frame + 1
    Engine.Report.Event("frame", frame)
    if frame == 3 then
      local f = io.open(Engine.Application.persistentDataPath .. "/../report.jsonl")
      print("seen: " .. f:read("*a"):gsub("\n", "|"))
      f:close()
    end
  end
end
)";
  GameFixture g;
  g.assets["cfg"] = "v";
  g.assets["src/Lua/Main.lua"] = main;
  RunResult r = g.run(g.pack(), "--frames 5 --report " + shellQuote((g.dir.path() / "report.jsonl").string()));
  EXPECT_NE(r.out.find(R"(seen: {"type":"event","name":"frame","value":1}|{"type":"event","name":"frame","value":2}|)" "\n"),
            std::string::npos) << r.out;
  EXPECT_NE(readFile(g.dir.path() / "report.jsonl").find(R"({"type":"event","name":"frame","value":3})"), std::string::npos);
}

TEST(Report, TheLastLinesGetOutOnEveryWayOut) {
  struct Case {
    const char* name;
    const char* after;  // what the script does after its report in Main
    const char* shell;  // how the run is driven; $P is the player's command
  };
  const Case cases[] = {
      {"os.exit", "os.exit(0)", "$P"},
      {"quit", "Engine.Application.Quit()", "$P"},
      // One stop signal quits at the end of the frame.
      {"SIGTERM", "Engine.SceneObject.New('t'):AddComponent(LuaBehaviour) io.open(Engine.Application.persistentDataPath .. '/marker', 'w'):close()",
       "exec $P & p=$!; for i in $(seq 250); do [ -e $D/marker ] && break; sleep 0.02; done; kill -TERM $p; wait $p"},
      // A frame that never ends: the second signal forces the exit, the line made before still goes out.
      {"two SIGTERMs mid-frame",
       "io.open(Engine.Application.persistentDataPath .. '/marker', 'w'):close() while true do end",
       "exec $P & p=$!; for i in $(seq 250); do [ -e $D/marker ] && break; sleep 0.02; done; kill -TERM $p; sleep 0.2; kill -TERM $p; wait $p"},
  };
  for (const Case& c : cases) {
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer holds a signal until the thread it lands on calls into its runtime, which a
    // loop in compiled Lua never does: the stop signals' thread never hears of the second one.
    if (std::string(c.name) == "two SIGTERMs mid-frame") continue;
#endif
    GameFixture g;
    g.assets["cfg"] = "v";
    g.assets["src/Lua/Main.lua"] = std::string("function Main()\n  Engine.Report.Request('last', 5, true)\n  ") +
                                   c.after + "\nend\n";
    std::string report = (g.dir.path() / "report.jsonl").string();
    std::string player = shellQuote(binaryDir() + "/luahost") + " run --package " + shellQuote(g.pack()) + " --data " +
                         shellQuote(g.dataDir()) + " --fps 100 --frames 1000 --report " + shellQuote(report) + " >/dev/null 2>&1";
    std::string script = c.shell;
    script.replace(script.find("$P"), 2, player);
    if (size_t d = script.find("$D"); d != std::string::npos) script.replace(d, 2, shellQuote(g.dataDir()));
    capture("bash -c " + shellQuote(script));
    EXPECT_EQ(readFile(report), "{\"type\":\"request\",\"name\":\"last\",\"ms\":5,\"ok\":true}\n") << c.name;
  }
}

TEST(Report, AReportThatCannotBeWrittenIsStatus4WithOneLine) {
  struct Case {
    const char* name;
    const char* shell;  // runs $P, the player with --report given here, and prints its status
    const char* err;    // the line on standard error
  };
  const Case cases[] = {
      {"no such folder", "$P --report /nonexistent/r.jsonl; echo $?", "luahost: cannot write report: /nonexistent/r.jsonl: No such file or directory\n"},
      {"descriptor not open", "$P --report fd:9 9>&-; echo $?", "luahost: cannot write report: fd:9: Bad file descriptor\n"},
      {"descriptor read-only", "$P --report fd:9 9</dev/null; echo $?", "luahost: cannot write report: fd:9: the descriptor is not open for writing\n"},
      {"not a number", "$P --report fd:x; echo $?", "luahost: cannot write report: not a descriptor number: fd:x\n"},
      {"disk full", "$P --report /dev/full; echo $?", "luahost: cannot write report: /dev/full: No space left on device\n"},
      // The reader went away: a failed write, not death by SIGPIPE.
      {"reader gone", "{ $P --report fd:9 9>&1 >/dev/null; echo $? >&2; } | true; sleep 0.5",
       "luahost: cannot write report: fd:9: Broken pipe\n"},
  };
  for (const Case& c : cases) {
    GameFixture g;
    g.assets["cfg"] = "v";
    g.assets["src/Lua/Main.lua"] =
        "function Main() Engine.SceneObject.New('t'):AddComponent(LuaBehaviour) end\n"
        "function bind(c) c.onUpdate = function() Engine.Report.Event('tick', 1) end end\n";
    std::string player = shellQuote(binaryDir() + "/luahost") + " run --package " + shellQuote(g.pack()) + " --data " +
                         shellQuote(g.dataDir()) + " --fps 100 --frames 50 --log-level error";
    std::string script = std::string(c.shell);
    script.replace(script.find("$P"), 2, player);
    std::string errFile = (g.dir.path() / "err").string();
    std::string out = capture("bash -c " + shellQuote(script) + " 2>" + shellQuote(errFile));
    std::string err = readFile(errFile);
    if (std::string(c.name) == "reader gone") {
      EXPECT_EQ(err.substr(err.find("luahost:")), std::string(c.err) + "4\n") << c.name;
    } else {
      EXPECT_EQ(out, "4\n") << c.name;
      EXPECT_EQ(err.substr(err.find("luahost:")), c.err) << c.name;
    }
  }
}
