// The log printer under threads: lines logged from several threads while the frame loop flushes and
// the writer thread takes full buffers.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/Log.h"
#include "player/LogPrinter.h"
#include "support/TestSupport.h"

using namespace testing_support;

namespace {

constexpr int threads = 4, lines = 60000;

// Loggers on `threads` threads while the frame loop flushes; `stop` runs on a thread of its own once
// the loggers are half-way.
void logFromThreads(LogPrinter& printer, const std::function<void()>& stop = {}) {
  std::atomic<int> running{threads}, logged{0};
  std::vector<std::thread> loggers;
  for (int t = 0; t < threads; ++t)
    loggers.emplace_back([t, &running, &logged] {
      for (int i = 0; i < lines; ++i, ++logged) engine::Log::info("t" + std::to_string(t) + " " + std::to_string(i));
      --running;
    });
  std::thread stopper;
  if (stop)
    stopper = std::thread([&] {
      while (logged < threads * lines / 2) std::this_thread::yield();
      stop();
    });
  while (running > 0) printer.flush();  // the frame loop
  for (auto& logger : loggers) logger.join();
  if (stopper.joinable()) stopper.join();
}

// Every line of the file is whole, and each thread's lines come once each, in their order; how many.
int checkedLines(const std::string& file) {
  const std::string text = readFile(file);
  EXPECT_TRUE(text.empty() || text.back() == '\n') << "the last line is cut";
  std::istringstream log(text);
  std::vector<int> next(threads, 0);
  int count = 0;
  for (std::string line; std::getline(log, line); ++count) {
    int t = -1, i = -1;
    EXPECT_EQ(std::sscanf(line.c_str(), "I t%d %d", &t, &i), 2) << line;
    if (t < 0 || t >= threads) {
      ADD_FAILURE() << line;
      break;
    }
    EXPECT_EQ(i, next[t]) << "thread " << t;
    next[t] = i + 1;
  }
  return count;
}

}  // namespace

TEST(LogPrinter, LinesFromManyThreadsReachTheFileOnceEachAndInTheirOrder) {
  TempDir dir;
  const std::string file = (dir.path() / "threads.log").string();
  writeFile(file, std::string(3 << 20, '#'));  // an old log, longer than the new one
  {
    LogPrinter printer({.file = file, .level = engine::LogLevel::Error});
    ASSERT_TRUE(printer.ok());
    logFromThreads(printer);
  }
  EXPECT_EQ(checkedLines(file), threads * lines);
}

// The forced exit of a second stop signal writes from another thread while lines keep coming and
// the writer thread holds full buffers: what reaches the file is whole lines, none twice or stale.
TEST(LogPrinter, AForcedExitWritesWholeLinesWhileThreadsLog) {
  TempDir dir;
  const std::string file = (dir.path() / "forced.log").string();
  {
    LogPrinter printer({.file = file, .level = engine::LogLevel::Error});
    logFromThreads(printer, [&] { printer.writeBeforeForcedExit(); });
  }
  const int count = checkedLines(file);
  EXPECT_GE(count, threads * lines / 2);
  EXPECT_LT(count, threads * lines) << "lines after the forced exit are refused";
}
