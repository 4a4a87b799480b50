#include "player/LogPrinter.h"

namespace {
char letter(engine::LogLevel level) {
  switch (level) {
    case engine::LogLevel::Info: return 'I';
    case engine::LogLevel::Warning: return 'W';
    case engine::LogLevel::Error: return 'E';
    case engine::LogLevel::Assert: return 'A';
    case engine::LogLevel::Exception: return 'X';
  }
  return '?';
}
}  // namespace

std::string LogPrinter::format(engine::LogLevel level, const std::string& message) {
  std::string out;
  out.reserve(message.size() + 4);
  out += letter(level);
  out += ' ';
  for (char c : message) {
    out += c;
    if (c == '\n') out += "  ";
  }
  out += '\n';
  return out;
}

LogPrinter::LogPrinter(const std::string& logFile) : logFile_(logFile) {
  if (!logFile_.empty()) file_ = std::fopen(logFile_.c_str(), "w");
  token_ = engine::Log::subscribe([this](engine::LogLevel level, const std::string& message, const std::string& stack) {
    std::string text = message;
    if (!stack.empty()) text += "\n" + stack;
    std::string line = format(level, text);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    if (file_) {
      std::fwrite(line.data(), 1, line.size(), file_);
      std::fflush(file_);
    }
  });
}

LogPrinter::~LogPrinter() {
  engine::Log::unsubscribe(token_);
  if (file_) std::fclose(file_);
}
