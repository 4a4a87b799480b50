// A download by a game in the real player, killed mid-body, is resumed by the next run to the exact file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "net/webdownload_peers.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using namespace testing_support;

TEST(DownloadKill, AKilledDownloadIsResumedByTheNextRunToTheExactFile) {
  download_peers::Peer peer;
  TempDir dir;
  constexpr size_t size = 200000;
  std::string url = peer.url("stall", "killed", size);  // a tenth of the body, then silence; resumes at once
  fs::path saved = dir.path() / "update.bin";
  writeFile(dir.path() / "assets/cfg", "v1");
  writeFile(dir.path() / "assets/src/Lua/Main.lua", R"(
function Main()
  local download = Engine.SceneObject.New("downloader"):AddComponent(WebDownload)
  download:Download(")" + url + R"(", ")" + saved.string() + R"(",
    function(err, size) print("download done " .. tostring(err) .. " " .. size) Engine.Application.Quit() end,
    function() end, true)
end)");
  std::string binary = binaryDir() + "/luahost";
  std::string apk = (dir.path() / "game.apk").string();
  ASSERT_EQ(run(shellQuote(binary) + " pack --assets " + shellQuote((dir.path() / "assets").string()) + " -o " +
                shellQuote(apk) + " >/dev/null 2>&1"),
            0);
  std::string data = (dir.path() / "data").string();

  pid_t pid = fork();
  if (pid == 0) {
    freopen("/dev/null", "w", stdout);
    freopen("/dev/null", "w", stderr);
    execl(binary.c_str(), binary.c_str(), "run", "--package", apk.c_str(), "--data", data.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  auto sizeNow = [&] {
    std::error_code ec;
    uintmax_t n = fs::file_size(saved, ec);
    return ec ? 0 : n;
  };
  while (sizeNow() < size / 10 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ::kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_EQ(fs::file_size(saved), size / 10);

  std::string out = capture(shellQuote(binary) + " run --package " + shellQuote(apk) + " --data " + shellQuote(data) +
                            " --fps 0 2>/dev/null </dev/null");
  EXPECT_NE(out.find("download done nil " + std::to_string(size)), std::string::npos) << out;
  EXPECT_EQ(readFile(saved), download_peers::pattern(size));
  bool resumed = false;
  for (const std::string& line : peer.requests("/stall/killed/" + std::to_string(size)))
    resumed = resumed || line == "GET /stall/killed/" + std::to_string(size) + " bytes=" + std::to_string(size / 10) + "-";
  EXPECT_TRUE(resumed);
}
