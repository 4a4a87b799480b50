// The log kept for a late client: the latest lines within both bounds, a note of what was left out,
// and, with lines arriving from several threads during the replay, each line exactly once and every
// thread's lines in their order.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "debug/OutputHistory.h"

namespace {

struct Sent {
  std::mutex mutex;
  std::vector<std::pair<uint64_t, std::string>> lines;
  debug::OutputHistory::Send sender() {
    return [this](uint64_t client, const debug::OutputLine& line) {
      std::lock_guard lock(mutex);
      lines.emplace_back(client, line.text);
    };
  }
};

TEST(OutputHistory, KeepsTheLatestLinesWithinItsBounds) {
  struct Case {
    size_t lines, size;
    std::string note;  // "" when nothing was left out
    size_t first, kept;
  } cases[] = {
      {10, 8, "", 0, 10},
      {1500, 8, "luahost: the log's first 500 lines are left out; the latest 1000 follow\n", 500, 1000},
      // 600 lines of 8 KiB exceed 4 MiB: the oldest go until the rest fit
      {600, 8192, "luahost: the log's first 89 lines are left out; the latest 511 follow\n", 89, 511},
  };
  for (const Case& c : cases) {
    Sent sent;
    debug::OutputHistory history(sent.sender());
    for (size_t i = 0; i < c.lines; ++i) history.add({"stdout", std::to_string(i) + std::string(c.size - 1, ' ')});
    ASSERT_TRUE(sent.lines.empty()) << "nothing goes out before a client had its replay";
    history.replay(7);
    std::vector<std::pair<uint64_t, std::string>> expected;
    if (!c.note.empty()) expected.emplace_back(7, c.note);
    for (size_t i = c.first; i < c.first + c.kept; ++i) expected.emplace_back(7, std::to_string(i) + std::string(c.size - 1, ' '));
    EXPECT_EQ(sent.lines, expected) << c.lines << " lines of " << c.size;
    history.add({"stdout", "later"});
    EXPECT_EQ(sent.lines.back(), std::make_pair(uint64_t{7}, std::string("later")));
  }
}

TEST(OutputHistory, ALineIsInTheReplayOrAfterItNeverBoth) {
  Sent sent;
  debug::OutputHistory history(sent.sender());
  constexpr int kThreads = 4, kLines = 400;  // 1,600 lines: more than are kept, so some are left out
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([&history, t] {
      for (int i = 0; i < kLines; ++i) history.add({"stdout", std::to_string(t) + ":" + std::to_string(i)});
    });
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  history.replay(3);
  for (auto& w : writers) w.join();
  std::map<int, int> next;  // thread -> the line it must send next
  size_t leftOut = 0, received = 0;
  for (const auto& [client, text] : sent.lines) {
    ASSERT_EQ(client, 3u);
    if (text.starts_with("luahost:")) {
      leftOut = std::stoul(text.substr(text.find("first ") + 6));
      continue;
    }
    ++received;
    const int t = std::stoi(text), i = std::stoi(text.substr(text.find(':') + 1));
    if (!next.contains(t)) next[t] = i;  // a thread's first line seen may come after some left out
    EXPECT_EQ(i, next[t]) << "thread " << t << ": a line twice, out of order or lost";
    next[t] = i + 1;
  }
  EXPECT_EQ(received + leftOut, size_t{kThreads * kLines}) << "every line is sent or counted as left out";
  // A thread that was done before the replay may have had all its lines left out.
  for (const auto& [t, n] : next) EXPECT_EQ(n, kLines) << "thread " << t << "'s last line";
}

}  // namespace
