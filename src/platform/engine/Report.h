// The report channel of bot farms: what scripts time (Engine.Report.Request) and count
// (Engine.Report.Event) as one JSON line each, on the file or inherited descriptor of --report.
// Lines gather in a buffer of fixed size that the frame loop writes out at the end of each frame
// and when the run ends; a stopping signal writes out the lines complete so far. Without a channel
// nothing is formatted or written.
// Threads: the main thread adds, flushes and closes; flushOnSignal may run on any thread and only
// reads the complete lines (the buffer never moves, its filled size is published after each line).
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class Report {
 public:
  // FILE (created or emptied) or "fd:N", a descriptor open for writing. "" when open, else why not.
  static std::string open(const std::string& target);
  static bool enabled() { return fd_ >= 0; }

  static void request(std::string_view name, double milliseconds, bool ok, std::optional<std::string_view> message);
  static void event(std::string_view name, double value);
  static void event(std::string_view name, std::string_view value);

  static void flush();
  // Writes what is left and ends the channel; "" when every line got out, else the first failure.
  // Closing twice is harmless.
  static std::string close();
  // Async-signal-safe.
  static void flushOnSignal();

 private:
  static void add(const std::string& line);
  static bool writeOut(const char* data, size_t size, bool fromBuffer);

  static int fd_;
  static bool ownFd_;
  static std::string failure_;
};

}  // namespace engine
