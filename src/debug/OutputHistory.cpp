/*
 * Buffers log lines up to a line and a byte limit, counts those dropped, and sends straight
 * through to the client that last called replay().
 */
#include "debug/OutputHistory.h"

namespace debug {

void OutputHistory::add(OutputLine line) {
  std::lock_guard lock(mutex_);
  // Must come before the move below, which takes the line's text.
  if (client_) send_(client_, line);
  bytes_ += line.text.size();
  lines_.push_back(std::move(line));
  // A line larger than MAX_BYTES by itself empties the whole deque, itself included; an attached
  // client has still been sent it.
  while (!lines_.empty() && (lines_.size() > MAX_LINES || bytes_ > MAX_BYTES)) {
    bytes_ -= lines_.front().text.size();
    lines_.pop_front();
    ++leftOut_;
  }
}

void OutputHistory::replay(uint64_t client) {
  std::lock_guard lock(mutex_);
  client_ = client;
  if (leftOut_)
    send_(client, {"console", "luahost: the log's first " + std::to_string(leftOut_) + " lines are left out; the latest " +
                                  std::to_string(lines_.size()) + " follow\n"});
  for (const OutputLine& line : lines_) send_(client, line);
}

}  // namespace debug
