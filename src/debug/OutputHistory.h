// The run's log lines for a client that attaches after they were written: the latest lines are kept
// (at most MAX_LINES, MAX_BYTES of text), and a new client gets them all, in order, before any later
// line, each once. Lines come from every thread that logs.
// Threads: add() from any thread, replay() from the main thread; one mutex orders the two, and every
// send happens under it, so a line is either in the replay or sent after it, never both.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace debug {

struct OutputLine {
  std::string category;  // the protocol's: stdout, stderr, console
  std::string text;      // ends with a newline
};

class OutputHistory {
 public:
  static constexpr size_t MAX_LINES = 1000;
  static constexpr size_t MAX_BYTES = 4 << 20;
  // Writes one line to one client (a number of DebugServer::currentClient()).
  using Send = std::function<void(uint64_t client, const OutputLine& line)>;
  explicit OutputHistory(Send send) : send_(std::move(send)) {}

  // Keeps the line and sends it to the client that had the replay, if any.
  void add(OutputLine line);
  // Sends `client` every line kept, after a note of how many were left out; add() sends it each
  // line from then on.
  void replay(uint64_t client);

 private:
  Send send_;
  std::mutex mutex_;
  std::deque<OutputLine> lines_;
  size_t bytes_ = 0;
  uint64_t leftOut_ = 0;
  uint64_t client_ = 0;  // 0: no client has had the replay
};

}  // namespace debug
