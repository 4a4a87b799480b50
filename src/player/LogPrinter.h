// Writes every engine log message as lines "<level letter> <message>" to standard output and, when
// asked, to a log file; a message of several lines continues on lines indented by two blanks.
// Lines are buffered and written when the frame loop flushes (once per frame), when the printer
// ends, and when the process is stopped by a signal or crashes, so nothing logged is lost.
// Any thread may log; the frame loop flushes on the main thread.
#pragma once
#include <chrono>
#include <mutex>
#include <string>

#include "platform/engine/Log.h"

class LogPrinter {
 public:
  struct Settings {
    std::string file;  // empty: standard output only
    engine::LogLevel level = engine::LogLevel::Info;  // the least level printed; the file keeps all
    bool time = false;  // prefix the seconds since start-up
    bool append = false;  // add to the file instead of starting it afresh
  };
  explicit LogPrinter(Settings settings);
  ~LogPrinter();
  LogPrinter(const LogPrinter&) = delete;
  LogPrinter& operator=(const LogPrinter&) = delete;
  bool ok() const { return settings_.file.empty() || fd_ >= 0; }

  void flush();

  static std::string format(engine::LogLevel level, const std::string& message);

 private:
  void add(engine::LogLevel level, const std::string& message, const std::string& stack);
  static void flushOnSignal(int signal);

  Settings settings_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  int fd_ = -1;
  int token_ = 0;
  std::mutex mutex_;
  std::string out_;   // for standard output
  std::string file_;  // for the log file
};
