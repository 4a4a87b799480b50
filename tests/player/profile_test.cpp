// Profiles of a run, parsed back: the trace-event JSON of --profile (frames, named callbacks, a
// worker's job on its own thread) and the folded stacks of --profile-lua; a profile that cannot be
// written is exit status 4.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>

#include "player/GameFixture.h"

using namespace testing_support;

namespace {

// hero.lua's onUpdate burns about 2 ms a frame in `burn` (os.clock leaves compiled code, so the
// sampler sees it); 50 behaviours after it share one tiny onUpdate; Main reads a package file on the
// package worker once.
void writeGame(GameFixture& g) {
  g.assets["cfg"] = "v";
  g.assets["src/Lua/hero.lua"] = R"(local M = {}
local function burn()
  local s, t = 0, os.clock()
  while os.clock() - t < 0.002 do s = s + math.sin(s) end
  return s
end
function M.onUpdate(self)
  self.s = burn()
end
function M.tick(self) self.n = self.n + 1 end
return M
)";
  g.assets["src/Lua/Main.lua"] = R"(function Main()
  local b = Engine.SceneObject.New("hero"):AddComponent(LuaBehaviour)
  b.component = {}
  b.onUpdate = require("hero").onUpdate
  for i = 1, 50 do
    local t = Engine.SceneObject.New("t" .. i):AddComponent(LuaBehaviour)
    t.component = {n = 0}
    t.onUpdate = require("hero").tick
  end
  local zip = Engine.SceneObject.New("zip"):AddComponent(AndroidZip)
  zip:unzip("cfg", false, nil, function(path, err, bytes) print("read " .. path .. " " .. bytes:ToString(1)) end)
end
)";
}

struct Event {
  std::string name, ph;
  double ts = 0, dur = 0;
  long tid = 0;
  int calls = 0;  // a callback event's calls; 0 for the others
};

// The events of a trace file as written: one object a line.
std::vector<Event> events(const std::string& json) {
  std::vector<Event> out;
  std::regex complete(
      R"re(\{"name": "((?:[^"\\]|\\.)*)", "ph": "X", "ts": ([0-9.]+), "dur": ([0-9.]+), "pid": [0-9]+, "tid": ([0-9]+)(?:, "args": \{"calls": ([0-9]+)\})?\})re");
  for (auto it = std::sregex_iterator(json.begin(), json.end(), complete); it != std::sregex_iterator(); ++it)
    out.push_back({(*it)[1], "X", std::stod((*it)[2]), std::stod((*it)[3]), std::stol((*it)[4]),
                   (*it)[5].matched ? std::stoi((*it)[5]) : 0});
  return out;
}

}  // namespace

TEST(Profile, TraceHoldsFramesNamedCallbacksAndWorkerJobsOnTheirThread) {
  GameFixture g;
  writeGame(g);
  const std::string trace = (g.dir.path() / "run.json").string();
  RunResult r = g.run(g.pack(), "--fps 0 --frames 30 --profile " + trace);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  ASSERT_NE(r.out.find("I read cfg v"), std::string::npos) << r.out;
  const std::string json = readFile(trace);
  ASSERT_EQ(json.rfind("{\"traceEvents\": [", 0), 0u) << json.substr(0, 200);
  ASSERT_EQ(json.substr(json.size() - 4), "\n]}\n");
  std::vector<Event> all = events(json);
  std::map<std::string, int> counts;
  std::set<long> mainThread, readThread;
  for (const Event& e : all) {
    ++counts[e.name];
    if (e.name == "frame") mainThread.insert(e.tid);
    if (e.name == "package read") readThread.insert(e.tid);
    EXPECT_GE(e.dur, 0) << e.name;
  }
  EXPECT_EQ(counts["frame"], 30) << json.substr(0, 2000);
  EXPECT_GE(counts["onUpdate src/Lua/hero.lua:7"], 28) << json.substr(0, 2000);
  // Consecutive calls of one callback make one event that counts them: a frame's 50 ticks are one.
  EXPECT_EQ(counts["onUpdate src/Lua/hero.lua:10"], counts["onUpdate src/Lua/hero.lua:7"]) << json.substr(0, 2000);
  const std::map<std::string, int> callsOf = {
      {"onUpdate src/Lua/hero.lua:10", 50}, {"onUpdate src/Lua/hero.lua:7", 1}, {"frame", 0}};
  for (const Event& e : all) {
    auto it = callsOf.find(e.name);
    if (it != callsOf.end()) {
      EXPECT_EQ(e.calls, it->second) << e.name << " at " << e.ts;
    }
  }
  EXPECT_EQ(counts["package read"], 1) << json.substr(0, 2000);
  ASSERT_EQ(mainThread.size(), 1u);
  ASSERT_EQ(readThread.size(), 1u);
  EXPECT_NE(*mainThread.begin(), *readThread.begin());
  // A callback lies inside its frame and takes about what it burns.
  for (const Event& cb : all) {
    if (cb.name != "onUpdate src/Lua/hero.lua:7") continue;
    bool inside = false;
    for (const Event& f : all)
      inside |= f.name == "frame" && f.ts <= cb.ts && cb.ts + cb.dur <= f.ts + f.dur + 0.01;
    EXPECT_TRUE(inside) << cb.ts;
    EXPECT_GT(cb.dur, 300);  // os.clock counts every thread of the process
    EXPECT_LT(cb.dur, 500000);
  }
}

TEST(Profile, LuaSamplesAsFoldedStacksNameTheHotFunction) {
  GameFixture g;
  writeGame(g);
  const std::string folded = (g.dir.path() / "lua.folded").string();
  RunResult r = g.run(g.pack(), "--fps 0 --frames 100 --profile-lua " + folded);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string text = readFile(folded);
  std::regex line(R"(^([^ \n]+) ([0-9]+)$)", std::regex::multiline);
  long total = 0, inHero = 0, most = 0;
  std::string heaviest;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it) {
    const std::string stack = (*it)[1];
    const long n = std::stol((*it)[2]);
    total += n;
    if (stack.find("hero.lua:") != std::string::npos) inHero += n;
    if (n > most) most = n, heaviest = stack;
  }
  EXPECT_GT(total, 10) << text;
  EXPECT_GT(inHero * 2, total) << text;
  // In burn (lines 3 to 5) or in onUpdate around its call (8 and 9), where compiled code took burn
  // in: LuaJIT places a sample where the code leaves its trace.
  EXPECT_TRUE(std::regex_search(heaviest, std::regex(R"((^|;)hero\.lua:[3-9]$)"))) << text;
}

TEST(Profile, AProfileThatCannotBeWrittenIsExitStatusFour) {
  GameFixture g;
  writeGame(g);
  const std::string package = g.pack();
  for (const char* option : {"--profile", "--profile-lua"}) {
    RunResult r = g.run(package, std::string("--frames 3 ") + option + " " + (g.dir.path() / "none/p.out").string());
    EXPECT_EQ(r.status, 4) << option << r.err;
    EXPECT_NE(r.err.find("luahost: cannot write profile "), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.out.find("Main"), std::string::npos);  // said before the run
    RunResult empty = g.run(package, std::string("--frames 3 ") + option + " ''");
    EXPECT_EQ(empty.status, 2) << empty.err;
  }
}
