// Writes every engine log message as lines "<level letter> <message>" to standard output and, when
// asked, to a log file; a message of several lines continues on lines indented by two blanks.
#pragma once
#include <cstdio>
#include <string>

#include "platform/engine/Log.h"

class LogPrinter {
 public:
  explicit LogPrinter(const std::string& logFile);  // empty: standard output only
  ~LogPrinter();
  LogPrinter(const LogPrinter&) = delete;
  LogPrinter& operator=(const LogPrinter&) = delete;
  bool ok() const { return logFile_.empty() || file_ != nullptr; }

  static std::string format(engine::LogLevel level, const std::string& message);

 private:
  std::string logFile_;
  FILE* file_ = nullptr;
  int token_ = 0;
};
