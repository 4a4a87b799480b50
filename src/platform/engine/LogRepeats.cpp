/*
 * Keeps a small table of recent error texts: admit decides whether a message is written or
 * counted, and due turns the counts into lines. Both keep pending_ equal to the number of entries
 * whose count is not zero.
 */
#include "platform/engine/LogRepeats.h"

#include <algorithm>
#include <functional>

namespace engine {

std::string repeatLine(std::string_view message, int64_t count) {
  return std::string(message.substr(0, message.find('\n'))) + " (repeated " + std::to_string(count) +
         (count == 1 ? " time)" : " times)");
}

bool LogRepeats::admit(std::string_view message, Clock::time_point now) {
  const uint64_t hash = std::hash<std::string_view>{}(message);
  for (Seen& s : seen_) {
    if (s.hash != hash || s.text != message) continue;
    // Quiet for 6 s with count 0, a message is written again; with a count still unwritten it goes
    // on being counted.
    if (now - s.lastSeen >= FORGET && s.count == 0) {
      s.lastSeen = s.written = now;
      return true;
    }
    if (s.count++ == 0) ++pending_;
    s.lastSeen = now;
    return false;
  }
  std::erase_if(seen_, [&](const Seen& s) { return s.count == 0 && now - s.lastSeen >= FORGET; });
  if (seen_.size() >= KEPT) {
    // The oldest goes; a count it still had is lost with it rather than the log growing a table.
    auto oldest = std::min_element(seen_.begin(), seen_.end(),
                                   [](const Seen& a, const Seen& b) { return a.lastSeen < b.lastSeen; });
    if (oldest->count > 0) --pending_;
    seen_.erase(oldest);
  }
  seen_.push_back({hash, std::string(message), now, now, 0});
  return true;
}

std::vector<std::string> LogRepeats::due(Clock::time_point now, bool all) {
  std::vector<std::string> lines;
  for (Seen& s : seen_) {
    // Without all, an entry written 0.4 s ago waits for a later call.
    if (s.count == 0 || (!all && now - s.written < PERIOD)) continue;
    lines.push_back(repeatLine(s.text, s.count));
    // lastSeen stays as it was, so a count line does not delay forgetting.
    s.count = 0;
    s.written = now;
    --pending_;
  }
  return lines;
}

}  // namespace engine
