#include "player/LogPrinter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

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

// Above this a flush happens at once, so a frame that logs a flood does not hold it all.
constexpr size_t FlushAt = 1 << 20;

void writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}

LogPrinter* active = nullptr;
constexpr int stopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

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

LogPrinter::LogPrinter(Settings settings) : settings_(std::move(settings)) {
  if (!settings_.file.empty())
    fd_ = ::open(settings_.file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (settings_.append ? O_APPEND : O_TRUNC), 0644);
  token_ = engine::Log::subscribe([this](engine::LogLevel level, const std::string& message, const std::string& stack) {
    add(level, message, stack);
  });
  active = this;
  for (int s : stopSignals) std::signal(s, &LogPrinter::flushOnSignal);
}

LogPrinter::~LogPrinter() {
  for (int s : stopSignals) std::signal(s, SIG_DFL);
  active = nullptr;
  engine::Log::unsubscribe(token_);
  flush();
  if (fd_ >= 0) ::close(fd_);
}

void LogPrinter::add(engine::LogLevel level, const std::string& message, const std::string& stack) {
  std::string line = stack.empty() ? format(level, message) : format(level, message + "\n" + stack);
  if (settings_.time) {
    char stamp[32];
    std::chrono::duration<double> since = std::chrono::steady_clock::now() - start_;
    std::snprintf(stamp, sizeof stamp, "%9.3f ", since.count());
    line.insert(0, stamp);
  }
  bool full = false;
  {
    std::lock_guard lock(mutex_);
    if (level >= settings_.level) out_ += line;
    if (fd_ >= 0) file_ += line;
    full = out_.size() > FlushAt || file_.size() > FlushAt;
  }
  if (full) flush();
}

void LogPrinter::flush() {
  std::string out, file;
  {
    std::lock_guard lock(mutex_);
    out.swap(out_);
    file.swap(file_);
  }
  writeAll(STDOUT_FILENO, out.data(), out.size());
  if (fd_ >= 0) writeAll(fd_, file.data(), file.size());
}

// Best effort from a signal handler: what is buffered goes out with plain writes, then the signal
// takes its usual course.
void LogPrinter::flushOnSignal(int signal) {
  if (LogPrinter* p = active) {
    writeAll(STDOUT_FILENO, p->out_.data(), p->out_.size());
    if (p->fd_ >= 0) writeAll(p->fd_, p->file_.data(), p->file_.size());
  }
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}
