// The log printer under threads: lines logged from several threads while the frame loop flushes and
// the writer thread takes full buffers.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/Log.h"
#include "player/LogPrinter.h"
#include "support/TestSupport.h"

using namespace testing_support;

TEST(LogPrinter, LinesFromManyThreadsReachTheFileOnceEachAndInTheirOrder) {
  constexpr int threads = 4, lines = 60000;
  TempDir dir;
  const std::string file = (dir.path() / "threads.log").string();
  writeFile(file, std::string(3 << 20, '#'));  // an old log, longer than the new one
  {
    LogPrinter printer({.file = file, .level = engine::LogLevel::Error});
    ASSERT_TRUE(printer.ok());
    std::atomic<int> running{threads};
    std::vector<std::thread> loggers;
    for (int t = 0; t < threads; ++t)
      loggers.emplace_back([t, &running] {
        for (int i = 0; i < lines; ++i) engine::Log::info("t" + std::to_string(t) + " " + std::to_string(i));
        --running;
      });
    while (running > 0) printer.flush();  // the frame loop
    for (auto& logger : loggers) logger.join();
  }
  std::istringstream log(readFile(file));
  std::vector<int> next(threads, 0);
  int count = 0;
  for (std::string line; std::getline(log, line); ++count) {
    int t = -1, i = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "I t%d %d", &t, &i), 2) << line;
    ASSERT_TRUE(t >= 0 && t < threads) << line;
    ASSERT_EQ(i, next[t]) << "thread " << t;
    ++next[t];
  }
  EXPECT_EQ(count, threads * lines);
}
