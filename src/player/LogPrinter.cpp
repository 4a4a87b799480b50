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

// Writes data from written to its end, keeping written up to date.
void writeFrom(int fd, const std::string& data, std::atomic<size_t>& written) {
  for (size_t done = written.load(); done < data.size(); written.store(done)) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

void writeAll(int fd, const std::string& data) {
  std::atomic<size_t> written{0};
  writeFrom(fd, data, written);
}

// text with every line after the first indented by two blanks.
void appendIndented(std::string& out, std::string_view text) {
  for (size_t pos = 0;;) {
    const size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) {
      out.append(text.substr(pos));
      return;
    }
    out.append(text.substr(pos, end + 1 - pos));
    out += "  ";
    pos = end + 1;
  }
}

LogPrinter* active = nullptr;
constexpr int stopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

}  // namespace

void LogPrinter::format(std::string& out, engine::LogLevel level, std::string_view message, std::string_view stack) {
  out += letter(level);
  out += ' ';
  appendIndented(out, message);
  if (!stack.empty()) {
    out += "\n  ";
    appendIndented(out, stack);
  }
  out += '\n';
}

LogPrinter::LogPrinter(Settings settings) : settings_(std::move(settings)) {
  if (!settings_.file.empty())
    fd_ = ::open(settings_.file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (settings_.append ? O_APPEND : O_TRUNC), 0644);
  token_ = engine::Log::subscribe([this](engine::LogLevel level, std::string_view message, std::string_view stack) {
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

void LogPrinter::add(engine::LogLevel level, std::string_view message, std::string_view stack) {
  const bool printed = level >= settings_.level;
  if (!printed && fd_ < 0) return;
  char stamp[32];
  int stampLength = 0;
  if (settings_.time) {
    std::chrono::duration<double> since = std::chrono::steady_clock::now() - start_;
    stampLength = std::snprintf(stamp, sizeof stamp, "%9.3f ", since.count());
  }
  bool full = false;
  {
    // Formatted straight into the buffer that takes it; the other one copies the line from there.
    std::lock_guard lock(mutex_);
    std::string& first = fd_ >= 0 ? file_ : out_;
    const size_t start = first.size();
    first.append(stamp, static_cast<size_t>(stampLength));
    format(first, level, message, stack);
    if (printed && fd_ >= 0) out_.append(file_, start);
    full = out_.size() > FlushAt || file_.size() > FlushAt;
  }
  if (full) flush();
}

void LogPrinter::flush() {
  std::lock_guard order(flushing_);
  {
    std::lock_guard lock(mutex_);
    out_.swap(outWriting_);
    file_.swap(fileWriting_);
  }
  writeFrom(STDOUT_FILENO, outWriting_, outWritten_);
  if (fd_ >= 0) writeFrom(fd_, fileWriting_, fileWritten_);
  outWriting_.clear();
  fileWriting_.clear();
  outWritten_.store(0);
  fileWritten_.store(0);
}

// Best effort from a signal handler: the rest of an interrupted flush, then what is buffered, go out
// with plain writes; then the signal takes its usual course.
void LogPrinter::flushOnSignal(int signal) {
  if (LogPrinter* p = active) {
    writeFrom(STDOUT_FILENO, p->outWriting_, p->outWritten_);
    writeAll(STDOUT_FILENO, p->out_);
    if (p->fd_ >= 0) {
      writeFrom(p->fd_, p->fileWriting_, p->fileWritten_);
      writeAll(p->fd_, p->file_);
    }
  }
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}
