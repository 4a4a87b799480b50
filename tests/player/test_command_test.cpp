// `luahost test`: busted inside the host over a game's specs, with its output handlers on standard
// output and the host's log on standard error, specs that wait for frames and for a real download
// from a loopback server, and broken specs that fail clearly and never hang.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <regex>

#include "net/webdownload_peers.h"
#include "player/GameFixture.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

// The module is required inside the describe body, so mathx has to resolve from the game's own
// src/Lua. Both test names are matched literally in the TAP expectations below, so renaming one
// means changing those strings too.
const char* kPassing = R"(
describe("mathx", function()
  local mathx = require("mathx")
  it("adds", function() assert.are.equal(5, mathx.add(2, 3)) end)
  it("sees the host's classes", function() assert.is_table(Engine.SceneObject) end)
end)
)";

const char* kFailing = R"(
describe("broken sums", function()
  it("fails on purpose", function() assert.are.equal(4, require("mathx").add(1, 2)) end)
end)
)";

// A component added by the test file updates once a frame while its test waits.
const char* kFrames = R"(
describe("frames", function()
  it("let components update", function()
    local updates = 0
    -- The host calls the global bind, and a test file's globals live in its own environment.
    _G.bind = function(component) component.onUpdate = function() updates = updates + 1 end end
    local object = Engine.SceneObject.New("Counter")
    object:AddComponent(LuaBehaviour)
    local first = Engine.Time.frameCount
    Test.frames(5)
    assert.are.equal(first + 5, Engine.Time.frameCount)
    assert.are.equal(5, updates)
    Test.waitUntil(function() return updates >= 8 end, 5)
    Engine.SceneObject.Destroy(object)
  end)
end)
)";

// The address comes through the environment because the server's URL is known only once the test
// has started it. The completion callback sets done together with the error and size, so waitUntil
// ends on failure as well and assert.is_nil(failure) then reports the reason. The 8192 must equal
// the size asked of the peer.
const char* kDownload = R"(
describe("download", function()
  it("comes from the loopback server", function()
    local url = os.getenv("LUAHOST_SPEC_HTTP")
    local path = Engine.Application.persistentDataPath .. "/spec-download.bin"
    local done, failure, size
    local downloader = Engine.SceneObject.New("SpecDownload"):AddComponent(WebDownload)
    assert.is_true(downloader:Download(url, path, function(err, n) done, failure, size = true, err, n end,
                                       function() end, false))
    Test.waitUntil(function() return done end, 10)
    assert.is_nil(failure)
    assert.are.equal(8192, size)
    assert.are.equal(8192, FileUtils.getSize(path))
  end)
end)
)";

// Keeps the same game in two forms: the assets map, which pack() turns into a package, and a
// folder tree for --dir. GoogleTest builds a new fixture for each test, so specs added by one test
// are not part of another's set-up.
class TestCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    game_.assets["cfg"] = "1";
    game_.assets["src/Lua/Main.lua"] = "function Main() error('Main must not run under luahost test') end\n";
    game_.assets["src/Lua/mathx.lua"] = "return { add = function(a, b) return a + b end }\n";
    spec("pass_spec.lua", kPassing);
    spec("fail_spec.lua", kFailing);
    spec("frames_spec.lua", kFrames);
    spec("download_spec.lua", kDownload);
    // Runs after the map is filled. An asset that a test adds later reaches only the package, not
    // the folder.
    for (auto& [path, content] : game_.assets) writeFile(gameDir() / "assets" / path, content);
  }

  fs::path gameDir() const { return game_.dir.path() / "game"; }
  // Specs are written beside assets and never enter the map, so a packaged run has to name them by
  // their path on disk.
  void spec(const std::string& name, const std::string& source) { writeFile(gameDir() / "spec" / name, source); }
  std::string specPath(const std::string& name) const { return (gameDir() / "spec" / name).string(); }

  // args goes into the command line as it is, so callers quote their own paths. With no spec path
  // in args, the run covers the game's whole spec folder.
  RunResult test(const std::string& args) {
    return GameFixture::player("test --dir " + shellQuote(gameDir().string()) + " " + args);
  }

  GameFixture game_;
};

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The first <name ...> tag of xml, whose attributes come in any order.
std::string tag(const std::string& xml, const std::string& name) {
  // The space after the name keeps a search for "testsuite" from stopping at "testsuites". The
  // result leaves out the closing '>' and is empty when the tag is absent.
  const size_t at = xml.find("<" + name + " ");
  return at == std::string::npos ? "" : xml.substr(at, xml.find('>', at) - at);
}

}  // namespace

// The four spec files hold five tests: two in pass_spec.lua and one in each of the others. Adding
// a test to the fixture changes the counts here.
TEST_F(TestCommand, RunsTheGamesSpecsWithTapAndJunitAndFailsOnAFailingTest) {
  download_peers::Peer peer;
  // Set before the player starts, since a child process receives its environment at launch. The
  // peer is a local of the test, so it outlives the run.
  setenv("LUAHOST_SPEC_HTTP", peer.url("norange", "spec", 8192).c_str(), 1);
  const std::string junit = (game_.dir.path() / "report.xml").string();
  RunResult r = test("-o TAP --junit " + shellQuote(junit));
  unsetenv("LUAHOST_SPEC_HTTP");
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  // TAP on standard output, nothing of the host's log in it.
  EXPECT_NE(r.out.find("\n1..5\n"), std::string::npos) << r.out;
  // The line break put in front lets a first line starting with "ok" count as well. "not ok" lines
  // don't match, because "ok" must open the line: five tests less one failure gives 4.
  EXPECT_EQ(count("\n" + r.out, "\nok "), 4) << r.out;
  // The number 2 needs exactly one test to run earlier, which holds when files go in name order:
  // download_spec.lua comes first and has a single test.
  EXPECT_NE(r.out.find("not ok 2 - broken sums fails on purpose\n"), std::string::npos) << r.out;
  // The test number is left open, so these checks don't depend on file order. One digit is enough
  // for up to nine tests.
  for (const char* passed : {"mathx adds", "mathx sees the host's classes", "frames let components update",
                             "download comes from the loopback server"})
    EXPECT_TRUE(std::regex_search(r.out, std::regex("(^|\n)ok [0-9] - " + std::string(passed) + "\n"))) << passed << r.out;
  EXPECT_EQ(r.out.find("--------->"), std::string::npos) << r.out;

  // The JUnit report a CI system reads: counts, names, the failure's text.
  const std::string xml = readFile(junit);
  const std::string suites = tag(xml, "testsuites");
  for (const char* attribute : {"tests='5'", "failures='1'", "errors='0'"})
    EXPECT_NE(suites.find(attribute), std::string::npos) << attribute << " in " << suites;
  // The match points into xml, which must stay alive and unchanged while failed is used. [^>]*
  // keeps the match within one tag.
  std::smatch failed;
  ASSERT_TRUE(std::regex_search(xml, failed, std::regex("<testcase [^>]*name='broken sums fails on purpose'[^>]*>")))
      << xml;
  EXPECT_NE(failed.str().find("classname='" + specPath("fail_spec.lua") + ":3'"), std::string::npos) << failed.str();
  EXPECT_NE(xml.find("<failure>" + specPath("fail_spec.lua") + ":3: Expected objects to be equal."), std::string::npos)
      << xml;
  EXPECT_NE(xml.find("name='download comes from the loopback server'"), std::string::npos) << xml;
}

// Naming the files leaves fail_spec.lua out; two tests plus one make the 3 successes.
TEST_F(TestCommand, PassingSpecsGiveStatusZeroFromAFolderAndFromThePackage) {
  RunResult folder = test(shellQuote(specPath("pass_spec.lua")) + " " + shellQuote(specPath("frames_spec.lua")));
  EXPECT_EQ(folder.status, 0) << folder.out << folder.err;
  EXPECT_NE(folder.out.find("3 successes / 0 failures / 0 errors / 0 pending"), std::string::npos) << folder.out;

  const std::string package = game_.pack();
  RunResult packaged = GameFixture::player("test --package " + shellQuote(package) + " -o TAP " +
                                           shellQuote(specPath("pass_spec.lua")));
  EXPECT_EQ(packaged.status, 0) << packaged.out << packaged.err;
  EXPECT_NE(packaged.out.find("ok 1 - mathx adds\nok 2 - mathx sees the host's classes\n1..2\n"), std::string::npos)
      << packaged.out;
}

TEST_F(TestCommand, HostLogGoesToStandardErrorAndTheLogFile) {
  const std::string log = (game_.dir.path() / "host.log").string();
  RunResult r = test("--log-level info --log " + shellQuote(log) + " -o TAP " + shellQuote(specPath("pass_spec.lua")));
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // Compared whole rather than searched, so a single log line on standard output fails the test
  // even at level info.
  EXPECT_EQ(r.out, "ok 1 - mathx adds\nok 2 - mathx sees the host's classes\n1..2\n");
  EXPECT_NE(r.err.find("I --------->onInit"), std::string::npos) << r.err;
  EXPECT_NE(readFile(log).find("I --------->onInit"), std::string::npos);
}

// Broken specs: each ends in a failing status with a line naming what broke, and quickly.
TEST_F(TestCommand, BrokenSpecsFailClearlyAndNeverHang) {
  spec("syntax_spec.lua", "describe('x', function() it('y', function() end)\n");
  // One test waits on a condition that stays false, the other loops over single frames, so the
  // limit has to hold across many short waits too.
  spec("forever_spec.lua", R"(
describe("waiting", function()
  it("never ends", function() Test.waitUntil(function() return false end) end)
  it("frames forever", function() while true do Test.frames(1) end end)
end)
)");
  // Two messages expected from forever_spec.lua mean the second test still runs after the first
  // hits its limit. missing_spec.lua is deliberately never written.
  const struct {
    std::string spec;
    std::vector<std::string> lines;
  } cases[] = {
      {specPath("syntax_spec.lua"), {"Error -> " + specPath("syntax_spec.lua") + ":2: 'end' expected (to close 'function' at line 1) near '<eof>'"}},
      {specPath("missing_spec.lua"), {"Cannot find file or directory: " + specPath("missing_spec.lua")}},
      {specPath("forever_spec.lua"),
       {"Test.waitUntil: 'waiting never ends' has waited longer than the limit of 0.5 s a test",
        "Test.frames: 'waiting frames forever' has waited longer than the limit of 0.5 s a test"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spec);
    const auto began = std::chrono::steady_clock::now();
    RunResult r = test("--time-limit 0.5 " + shellQuote(c.spec));
    // Two waits of 0.5 s make about one second, so 10 s leaves room for a slow start.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10));
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    for (const std::string& line : c.lines) EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  }
}

TEST_F(TestCommand, BadArgumentsAreRefused) {
  // Status 2 marks refused arguments, as opposed to 1 for failing specs. --frames is accepted when
  // playing a game but not here.
  for (const char* args : {"-o nope", "--time-limit 0", "--frames 3"}) {
    RunResult r = test(args);
    EXPECT_EQ(r.status, 2) << args << r.err;
  }
  // Calls the player directly because the test() helper always supplies --dir.
  RunResult none = GameFixture::player("test");
  EXPECT_EQ(none.status, 2);
  EXPECT_NE(none.err.find("test needs --package FILE or --dir GAME"), std::string::npos) << none.err;
}
