// What the player keeps on disk survives a kill at any point of an archive-mode unpack.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "player/GameFixture.h"
#include "support/SmallFileSystem.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

constexpr int levelCount = 600;

std::string levelPath(int i) { return "src/Lua/levels/l" + std::to_string(i) + ".lua"; }
std::string levelBody(int i) { return "return " + std::to_string(i); }

void bigArchiveGame(GameFixture& g) {
  g.assets["cfg"] = "v1";
  g.lua["cfg"] = "v1";
  g.lua["src/Lua/Main.lua"] = "function Main() print('game main ran') Engine.Application.Quit() end";
  for (int i = 0; i < levelCount; ++i) g.lua[levelPath(i)] = levelBody(i);
}

// Starts the player at 60 frames a second (50 entries a frame: about a fifth of a second of unpacking) and
// kills it after the given delay; true when it was still running then.
bool runAndKill(GameFixture& g, const std::string& apk, std::chrono::milliseconds delay) {
  std::string binary = binaryDir() + "/luahost";
  std::string data = g.dataDir();
  pid_t pid = fork();
  if (pid == 0) {
    freopen("/dev/null", "w", stdout);
    freopen("/dev/null", "w", stderr);
    execl(binary.c_str(), binary.c_str(), "run", "--package", apk.c_str(), "--data", data.c_str(), "--has-zip",
          "--fps", "60", static_cast<char*>(nullptr));
    _exit(127);
  }
  std::this_thread::sleep_for(delay);
  bool killed = ::kill(pid, SIGKILL) == 0;
  int status = 0;
  waitpid(pid, &status, 0);
  return killed && WIFSIGNALED(status);
}

bool unpackedWhole(const GameFixture& g) {
  for (int i = 0; i < levelCount; ++i) {
    fs::path file = fs::path(g.dataDir()) / levelPath(i);
    if (!fs::exists(file) || readFile(file) != levelBody(i)) return false;
  }
  return true;
}

}  // namespace

TEST(CrashSafety, AKilledUnpackIsDoneAgainAndNeverLeavesAMarkerOverAHalfTree) {
  GameFixture g;
  bigArchiveGame(g);
  std::string apk = g.pack();
  unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delayMs(20, 220);
  for (int round = 0; round < 3; ++round) {
    int delay = delayMs(random);
    SCOPED_TRACE("seed " + std::to_string(seed) + ", killed after " + std::to_string(delay) + " ms");
    bool killedMidway = runAndKill(g, apk, std::chrono::milliseconds(delay));
    fs::path marker = fs::path(g.dataDir()) / "cfg";
    // The marker that tells the next start to skip the unpack stands only over a whole tree.
    if (fs::exists(marker) && readFile(marker) == "v1") EXPECT_TRUE(unpackedWhole(g));
    else EXPECT_TRUE(killedMidway);

    RunResult next = g.run(apk, "--has-zip");
    ASSERT_EQ(next.status, 0) << next.err;
    EXPECT_NE(next.out.find("I game main ran"), std::string::npos);
    EXPECT_TRUE(unpackedWhole(g));
    EXPECT_EQ(readFile(marker), "v1");
    fs::remove_all(g.dataDir());  // the next round starts from an empty data directory
  }
}

TEST(DiskFull, AnUnpackThatRunsOutOfSpaceFailsClearlyAndTheInstalledGameStillRuns) {
  GameFixture g;
  SmallFileSystem small(g.dir.path() / "small", "256k");
  if (small.where.empty()) GTEST_SKIP() << "needs root and a tmpfs mount to fill a file system";
  std::string data = (small.where / "data").string();
  auto game = [&](const std::string& version, const std::string& main) {
    g.assets = {{"cfg", version}};
    g.lua = {{"cfg", version}, {"src/Lua/Main.lua", main}};
    return g.pack("game-" + version + ".apk");
  };
  std::string v1 = game("v1", "function Main() print('game v1 ran') Engine.Application.Quit() end");
  // Larger than the whole file system once unpacked, small in the archive.
  std::string v2 = game("v2", "-- " + std::string(1 << 20, 'x') + "\nfunction Main() Engine.Application.Quit() end");
  auto start = [&](const std::string& apk) {
    return GameFixture::player("run --package " + shellQuote(apk) + " --data " + shellQuote(data) +
                               " --fps 0 --frames 30 --has-zip");
  };
  ASSERT_NE(start(v1).out.find("I game v1 ran"), std::string::npos);

  RunResult full = start(v2);
  EXPECT_NE(full.err.find("请检查存储空间，解压资源错误："), std::string::npos) << full.err;
  EXPECT_NE(full.err.find("No space left on device"), std::string::npos) << full.err;
  EXPECT_EQ(readFile(fs::path(data) / "cfg"), "v1");
  EXPECT_FALSE(fs::exists(fs::path(data) / "src/Lua/Main.lua.part"));

  RunResult again = start(v1);
  EXPECT_EQ(again.out.find("zip totalNum:"), std::string::npos);
  EXPECT_NE(again.out.find("I game v1 ran"), std::string::npos) << again.out;
}
