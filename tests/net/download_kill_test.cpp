// A download by a game in the real player, killed mid-body, is resumed by the next run to the exact file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "net/webdownload_peers.h"
#include "support/SmallFileSystem.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

// Packs a game whose script downloads url to saved (resuming) and quits when it is done.
std::string downloadingGame(const fs::path& dir, const std::string& url, const fs::path& saved) {
  writeFile(dir / "assets/cfg", "v1");
  // The two strings are pasted into Lua literals as they are, so neither may hold a quote or a
  // backslash. The last argument asks to resume, and both runs use this one package, so the first
  // run starts from nothing and the second goes on from what the first left on disk.
  writeFile(dir / "assets/src/Lua/Main.lua", R"(
function Main()
  local download = Engine.SceneObject.New("downloader"):AddComponent(WebDownload)
  download:Download(")" + url + R"(", ")" + saved.string() + R"(",
    function(err, size) print("download done " .. tostring(err) .. " " .. size) Engine.Application.Quit() end,
    function() end, true)
end)");
  std::string apk = (dir / "game.apk").string();
  EXPECT_EQ(run(shellQuote(binaryDir() + "/luahost") + " pack --assets " + shellQuote((dir / "assets").string()) +
                " -o " + shellQuote(apk) + " >/dev/null 2>&1"),
            0);
  return apk;
}

// Blocks until the player exits by itself, which happens when the script's result callback calls
// Quit. Only standard output comes back, so the script's print is what the tests search.
std::string runToTheEnd(const std::string& apk, const std::string& data) {
  return capture(shellQuote(binaryDir() + "/luahost") + " run --package " + shellQuote(apk) + " --data " +
                 shellQuote(data) + " --fps 0 2>/dev/null </dev/null");
}

}  // namespace

TEST(CrashSafety, AKilledDownloadIsResumedByTheNextRunToTheExactFile) {
  download_peers::Peer peer;
  TempDir dir;
  constexpr size_t size = 200000;
  std::string url = peer.url("stall", "killed", size);  // a tenth of the body, then silence; resumes at once
  fs::path saved = dir.path() / "update.bin";
  std::string apk = downloadingGame(dir.path(), url, saved);
  // Built before the fork, so the child has only to redirect its output and exec.
  std::string binary = binaryDir() + "/luahost";
  std::string data = (dir.path() / "data").string();

  pid_t pid = fork();
  if (pid == 0) {
    freopen("/dev/null", "w", stdout);
    freopen("/dev/null", "w", stderr);
    execl(binary.c_str(), binary.c_str(), "run", "--package", apk.c_str(), "--data", data.c_str(),
          static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit leaves without running destructors or exit handlers,
    // which would otherwise act on the parent's server and directory.
    _exit(127);
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  auto sizeNow = [&] {
    // The file does not exist at first; with an error code that counts as 0 bytes instead of
    // throwing.
    std::error_code ec;
    uintmax_t n = fs::file_size(saved, ec);
    return ec ? 0 : n;
  };
  while (sizeNow() < size / 10 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ::kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  // A player that had already ended, for instance with 127 after a failed exec, would show a
  // normal exit here, so this proves it was killed while running.
  ASSERT_TRUE(WIFSIGNALED(status));
  // The peer sent 20000 of 200000 bytes and went silent, so the file must hold just those.
  ASSERT_EQ(fs::file_size(saved), size / 10);

  std::string out = runToTheEnd(apk, data);
  // The reported size is that of the whole file, 200000, not the 180000 bytes the second run
  // fetched.
  EXPECT_NE(out.find("download done nil " + std::to_string(size)), std::string::npos) << out;
  EXPECT_EQ(readFile(saved), download_peers::pattern(size));
  bool resumed = false;
  for (const std::string& line : peer.requests("/stall/killed/" + std::to_string(size)))
    resumed = resumed || line == "GET /stall/killed/" + std::to_string(size) + " bytes=" + std::to_string(size / 10) + "-";
  EXPECT_TRUE(resumed);
}

TEST(DiskFull, ADownloadThatRunsOutOfSpaceFailsClearlyAndKeepsWhatAResumeNeeds) {
  download_peers::Nginx nginx;
  TempDir dir;
  // The body is 1048576 bytes and this file system holds 262144, so the write must fail partway.
  SmallFileSystem small(dir.path() / "small", "256k");
  if (small.where.empty()) GTEST_SKIP() << "needs root and a tmpfs mount to fill a file system";
  constexpr size_t size = 1 << 20;
  writeFile(nginx.root() / "big.bin", download_peers::pattern(size));
  fs::path saved = small.where / "big.bin";
  std::string apk = downloadingGame(dir.path(), nginx.url("/big.bin"), saved);
  std::string out = runToTheEnd(apk, (dir.path() / "data").string());
  EXPECT_NE(out.find("download done GET " + nginx.url("/big.bin") + ": cannot write " + saved.string() +
                     ": No space left on device -1"),
            std::string::npos)
      << out;
  // What arrived is kept, exact up to where the disk ended, for a resume once there is room.
  std::string kept = readFile(saved);
  EXPECT_GT(kept.size(), 0u);
  EXPECT_LT(kept.size(), size);
  EXPECT_EQ(kept, download_peers::pattern(size).substr(0, kept.size()));
}
