// Writes every engine log message as lines "<level letter> <message>" to standard output and, when
// asked, to a log file; a message of several lines continues on lines indented by two blanks.
// Lines are buffered and written when the frame loop flushes (once per frame), when the printer
// ends, and when the process is stopped by a signal or crashes, so nothing logged is lost.
// Any thread may log; the frame loop flushes on the main thread.
#pragma once
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <string_view>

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

  // Appends the message's lines to out: its level letter and a blank first, every further line
  // (the stack trace's too) indented by two blanks.
  static void format(std::string& out, engine::LogLevel level, std::string_view message, std::string_view stack = {});

 private:
  void add(engine::LogLevel level, std::string_view message, std::string_view stack);
  static void flushOnSignal(int signal);

  Settings settings_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  int fd_ = -1;
  int token_ = 0;
  std::mutex mutex_;  // over the two buffers being filled
  std::string out_;   // for standard output
  std::string file_;  // for the log file
  // A flush swaps the buffers with these and writes them; both keep their memory from flush to
  // flush. One flush at a time, so that chunks reach the file in order; the counts of bytes
  // written let a stopping signal finish a flush it interrupted.
  std::mutex flushing_;
  std::string outWriting_, fileWriting_;
  std::atomic<size_t> outWritten_{0}, fileWritten_{0};
};
