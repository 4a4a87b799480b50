// The engine log: every message goes to the subscribers of the log event, in order of subscription.
// Thread-safe: workers may log; subscribers are called on the logging thread, never under a lock
// they could re-enter.
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace engine {

// Debug is the host's own timing and tracing, below the game's info (its print) so that a log level
// can hide it alone.
enum class LogLevel { Debug, Info, Warning, Error, Assert, Exception };

class Log {
 public:
  // The texts are valid during the call only.
  using Subscriber = std::function<void(LogLevel level, std::string_view message, std::string_view stackTrace)>;

  static void write(LogLevel level, std::string_view message, std::string_view stackTrace = {});
  static void debug(std::string_view message) { write(LogLevel::Debug, message); }
  static void info(std::string_view message) { write(LogLevel::Info, message); }
  static void warning(std::string_view message) { write(LogLevel::Warning, message); }
  static void error(std::string_view message) { write(LogLevel::Error, message); }

  // With countRepeats on (the player's runs), an error message that comes again is counted instead
  // of written; flushRepeats writes the counts as one line each: once a second (the engine does it
  // at the end of each frame), and all at the end of a run.
  static void countRepeats(bool on);
  static void flushRepeats(bool all = false);

  // Returns a token for unsubscribe.
  static int subscribe(Subscriber subscriber);
  static void unsubscribe(int token);
};

}  // namespace engine
