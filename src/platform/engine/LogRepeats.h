// Errors that come back frame after frame: the first is written, later ones are counted and written
// once a second as their first line with the count ("... (repeated 58 times)"). An error not seen
// for a while is forgotten and written in full when it comes back. Not thread-safe: the log holds
// it under a lock.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class LogRepeats {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds PERIOD{1};
  static constexpr std::chrono::seconds FORGET{5};
  static constexpr size_t KEPT = 32;  // errors remembered at once

  // True when the message is new and is to be written; false when it is counted instead.
  bool admit(std::string_view message, Clock::time_point now);
  // The count lines due now (all of them with `all`, at the end of a run).
  std::vector<std::string> due(Clock::time_point now, bool all);
  bool pending() const { return pending_ > 0; }

 private:
  struct Seen {
    uint64_t hash;
    std::string text;
    Clock::time_point written;   // the message or its last count line
    Clock::time_point lastSeen;
    int64_t count = 0;           // since then
  };
  std::vector<Seen> seen_;
  int64_t pending_ = 0;  // entries with a count to write
};

// "first line (repeated N times)".
std::string repeatLine(std::string_view message, int64_t count);

}  // namespace engine
