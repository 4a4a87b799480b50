// One captured log entry of the console: local time "HH:mm:ss", kind label ("Info", "Warning",
// "Error", "Fatal"; empty when the log type has none), message and stack trace.
#pragma once
#include <string>

struct LogData {
  std::string time;
  std::string type;
  std::string message;
  std::string stackTrace;
};
