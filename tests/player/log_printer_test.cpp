// The log printer under threads: lines logged from several threads while the frame loop flushes and
// the writer thread takes full buffers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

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

// The thread that made the printer writes one-line messages without the lock. A worker answering
// each of its lines logs after it, and the owner's lines of several lines (which take the lock) keep
// their place too, in the file and on the console alike; every one-line message of the owner went
// the quick way.
TEST(LogPrinter, TheOwnersQuickLinesKeepTheirPlaceAmongLockedOnes) {
  TempDir dir;
  const std::string file = (dir.path() / "owner.log").string(), console = (dir.path() / "console.log").string();
  const int consoleFd = ::open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(consoleFd, 0);
  constexpr int rounds = 20000;  // some megabytes: pending lines fill and start afresh many times
  std::string expected;
  size_t quick = 0;
  {
    LogPrinter printer({.file = file, .level = engine::LogLevel::Info, .console = consoleFd});
    std::atomic<int> turn{0};
    std::thread worker([&] {
      for (int i = 0; i < rounds; ++i) {
        while (turn.load() != 2 * i + 1) std::this_thread::yield();
        engine::Log::info("worker " + std::to_string(i));
        turn.store(2 * i + 2);
      }
    });
    for (int i = 0; i < rounds; ++i) {
      const std::string line = "owner " + std::to_string(i) + std::string(i % 97, '.');
      if (i % 100 == 0) {
        engine::Log::warning(line + "\nsecond line");
        expected += "W " + line + "\n  second line\n";
      } else {
        engine::Log::info(line);
        expected += "I " + line + "\n";
        ++quick;
      }
      turn.store(2 * i + 1);
      while (turn.load() != 2 * i + 2) std::this_thread::yield();
      expected += "I worker " + std::to_string(i) + "\n";
      if (i % 1000 == 0) printer.flush();  // a frame's end now and then
    }
    worker.join();
    EXPECT_EQ(printer.quickLines(), quick);
  }
  ::close(consoleFd);
  EXPECT_TRUE(readFile(file) == expected) << readFile(file).substr(0, 300);
  EXPECT_TRUE(readFile(console) == expected) << readFile(console).substr(0, 300);
}
