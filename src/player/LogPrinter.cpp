#include "player/LogPrinter.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "platform/engine/Report.h"

namespace {

char letter(engine::LogLevel level) {
  switch (level) {
    case engine::LogLevel::Debug: return 'D';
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

// Set on a thread while it is inside a write of the printer, so that a stopping signal handled on
// that thread does not wait for itself.
thread_local bool writingHere = false;

// A one-line message as its line, at `at`, which has room for message.size() + 3 bytes.
void putLine(char* at, engine::LogLevel level, std::string_view message) {
  at[0] = letter(level);
  at[1] = ' ';
  std::copy(message.begin(), message.end(), at + 2);
  at[message.size() + 2] = '\n';
}

// text with every line after the first indented by two blanks.
void appendIndented(LogBuffer& out, std::string_view text) {
  const char* from = text.data();
  const char* end = from + text.size();
  for (size_t nl; (nl = std::string_view(from, end - from).find('\n')) != std::string_view::npos;) {
    const char* next = from + nl + 1;
    char* at = out.extend(next - from + 2);
    at = std::copy(from, next, at);
    at[0] = at[1] = ' ';
    from = next;
  }
  out.append(from, end - from);
}

LogPrinter* active = nullptr;
// Signals that end the process at once. SIGINT, SIGTERM and SIGHUP ask the game to quit instead
// (StopSignals), and their forced exit writes through writeBeforeForcedExit.
constexpr int crashSignals[] = {SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

}  // namespace

void LogPrinter::format(LogBuffer& out, engine::LogLevel level, std::string_view message, std::string_view stack) {
  if (stack.empty() && message.find('\n') == std::string_view::npos) {
    // One line, the usual case: a single copy.
    putLine(out.extend(message.size() + 3), level, message);
    return;
  }
  const char head[] = {letter(level), ' '};
  out.append(head, 2);
  appendIndented(out, message);
  if (!stack.empty()) {
    out.append("\n  ", 3);
    appendIndented(out, stack);
  }
  out.append("\n", 1);
}

LogPrinter::LogPrinter(Settings settings) : settings_(std::move(settings)) {
  if (!settings_.file.empty()) {
    fd_ = ::open(settings_.file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (settings_.append ? O_APPEND : 0), 0644);
    if (fd_ < 0) fileError_.store(errno);  // failure() says why
    // An old log is dropped just before the first write, not here: truncating a big file that the
    // system is still writing back can take tens of milliseconds, which the game need not wait for.
    struct stat file {};
    truncate_.store(fd_ >= 0 && !settings_.append && ::fstat(fd_, &file) == 0 && S_ISREG(file.st_mode) && file.st_size > 0);
  }
  token_ = engine::Log::subscribe([this](engine::LogLevel level, std::string_view message, std::string_view stack) {
    add(level, message, stack);
  });
  active = this;
  for (int s : crashSignals) std::signal(s, &LogPrinter::flushOnSignal);
}

LogPrinter::~LogPrinter() {
  engine::Log::unsubscribe(token_);
  if (writerThread_.joinable()) {
    {
      std::lock_guard lock(writer_);
      stopWriter_ = true;
    }
    wake_.notify_one();
    writerThread_.join();
  }
  flush();
  for (int s : crashSignals) std::signal(s, SIG_DFL);
  active = nullptr;
  if (fd_ >= 0) ::close(fd_);
}

void LogPrinter::add(engine::LogLevel level, std::string_view message, std::string_view stack) {
  const bool printed = level >= settings_.level;
  if ((!printed && fd_ < 0) || halted_.load(std::memory_order_relaxed)) return;
  char stamp[32];
  int stampLength = 0;
  if (settings_.time) {
    std::chrono::duration<double> since = std::chrono::steady_clock::now() - start_;
    stampLength = std::snprintf(stamp, sizeof stamp, "%9.3f ", since.count());
  }
  const std::string_view stampText(stamp, static_cast<size_t>(stampLength));
  if (stack.empty() && std::this_thread::get_id() == owner_ && addQuick(level, printed, stampText, message)) return;
  bool handOver = false;
  {
    // Formatted straight into the buffer that takes it; the other one copies the line from there.
    std::lock_guard lock(filling_);
    if (!takePending()) return;  // a stopping signal took over: the line would overtake pending ones
    LogBuffer& first = fd_ >= 0 ? file_ : out_;
    const size_t start = first.size();
    first.append(stampText.data(), stampText.size());
    format(first, level, message, stack);
    if (printed && fd_ >= 0) out_.append(first.data() + start, first.size() - start);
    if (!handOverAsked_ && (out_.size() > FlushAt || file_.size() > FlushAt)) handOver = handOverAsked_ = true;
  }
  if (handOver) handOverToWriter();
}

// Without the lock: the owner's one-line message goes to its pending lines while they have room
// (the lock's exchange would wait for every store before it, the flood's own included).
bool LogPrinter::addQuick(engine::LogLevel level, bool printed, std::string_view stamp, std::string_view message) {
  if (message.find('\n') != std::string_view::npos) return false;
  const size_t n = stamp.size() + message.size() + 3;
  const bool both = printed && fd_ >= 0;
  PendingLines& first = fd_ >= 0 ? filePending_ : outPending_;
  char* at = first.room(n);
  char* copy = both ? outPending_.room(n) : nullptr;
  if (!at || (both && !copy)) return false;
  std::copy(stamp.begin(), stamp.end(), at);
  putLine(at + stamp.size(), level, message);
  if (copy) {
    std::copy_n(at, n, copy);
    outPending_.publish(n);
  }
  first.publish(n);
  ++quickLines_;
  return true;
}

// Under filling_: the owner's pending lines join the shared buffers before anything else does.
// Gated, so that a crash handler never finds them in both places; false once a stopping signal has
// taken over. The owner starts its pending lines afresh here once all are taken.
bool LogPrinter::takePending() {
  if (!filePending_.untaken().empty() || !outPending_.untaken().empty()) {
    if (!enterWrite(true)) return false;
    for (auto [from, to] : {std::pair{&filePending_, &file_}, std::pair{&outPending_, &out_}}) {
      const std::string_view lines = from->untaken();
      to->append(lines.data(), lines.size());
      from->take(lines.size());
    }
    leaveWrite(true);
  }
  if (std::this_thread::get_id() == owner_) {
    filePending_.restartWhenTaken();
    outPending_.restartWhenTaken();
  }
  return true;
}

// The writer is started by the first hand-over; it blocks the stopping signals, so that they reach
// a thread of the game. Without one, the logging thread writes.
void LogPrinter::handOverToWriter() {
  bool running = false;
  {
    std::lock_guard lock(writer_);
    if (!writerThread_.joinable()) {
      sigset_t stop, before;
      sigemptyset(&stop);
      for (int s : crashSignals) sigaddset(&stop, s);
      for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stop, s);
      pthread_sigmask(SIG_BLOCK, &stop, &before);
      try {
        writerThread_ = std::thread([this] { writeWhenHandedOver(); });
      } catch (const std::system_error&) {
      }
      pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    running = writerWanted_ = writerThread_.joinable();
  }
  if (running) wake_.notify_one();
  else flush();
}

void LogPrinter::writeWhenHandedOver() {
  std::unique_lock lock(writer_);
  for (;;) {
    wake_.wait(lock, [this] { return writerWanted_ || stopWriter_; });
    if (stopWriter_) return;
    writerWanted_ = false;
    lock.unlock();
    flush();
    lock.lock();
  }
}

void LogPrinter::flush() {
  std::lock_guard order(flushing_);
  // Once a stopping signal has taken over, it writes what is left from the buffers as they stand.
  if (halted_.load()) return;
  {
    // Gated as a write is: a crash handler on another thread must not see a buffer half swapped
    // (the pointer of last frame's bytes with this frame's size).
    std::lock_guard lock(filling_);
    takePending();
    if (!enterWrite(true)) return;
    out_.swap(outWriting_);
    file_.swap(fileWriting_);
    handOverAsked_ = false;
    leaveWrite(true);
  }
  // What the scripts wrote to standard output through stdio comes before the lines logged after it.
  if (settings_.console == STDOUT_FILENO) std::fflush(stdout);
  writeFrom(settings_.console, outWriting_.view(), outWritten_, true);
  if (fd_ >= 0) writeFrom(fd_, fileWriting_.view(), fileWritten_, true);
  if (halted_.load()) return;
  outWriting_.clear();
  fileWriting_.clear();
  outWritten_.store(0);
  fileWritten_.store(0);
}

// Writes data from written to its end, keeping written up to date; an old log file is dropped
// first. A gated write stops once a stopping signal has taken over, and is never inside a call
// of the system when the handler starts writing.
void LogPrinter::writeFrom(int fd, std::string_view data, std::atomic<size_t>& written, bool gated) {
  const bool file = fd == fd_;
  if (file && fileError_.load() != 0) return;
  if (file && truncate_.load()) {
    if (!enterWrite(gated)) return;
    if (truncate_.exchange(false)) {
      while (::ftruncate(fd, 0) < 0 && errno == EINTR) {
      }
    }
    leaveWrite(gated);
  }
  for (size_t done = written.load(); done < data.size();) {
    if (!enterWrite(gated)) return;
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    // Counted before the gate opens: a signal handler taking over after it resumes from here, and
    // would write these bytes a second time otherwise.
    if (n > 0) written.store(done += static_cast<size_t>(n));
    const int error = n < 0 ? errno : ENOSPC;
    leaveWrite(gated);
    if (n > 0 || error == EINTR) continue;
    // The rest of the log would leave a hole in the file: it is given up, and the run says so.
    if (file) fileError_.store(error);
    return;
  }
}

bool LogPrinter::enterWrite(bool gated) {
  if (!gated) return true;
  inWrite_.fetch_add(1);
  writingHere = true;
  if (!halted_.load()) return true;
  leaveWrite(gated);
  return false;
}

void LogPrinter::leaveWrite(bool gated) {
  if (!gated) return;
  writingHere = false;
  inWrite_.fetch_sub(1);
}

// Best effort from a signal handler: once a write on another thread has returned (waiting a second
// at most), the rest of an interrupted flush, then what is buffered, go out with plain writes; then
// the signal takes its usual course.
void LogPrinter::flushOnSignal(int signal) {
  engine::Report::flushOnSignal();  // the scripts' report lines of the frame that was cut short
  if (LogPrinter* p = active) {
    p->halted_.store(true);
    if (!writingHere) {
      const timespec tick{0, 1000000};
      for (int i = 0; i < 1000 && p->inWrite_.load() > 0; ++i) nanosleep(&tick, nullptr);
    }
    p->writeFrom(p->settings_.console, p->outWriting_.view(), p->outWritten_, false);
    p->writeAllOf(p->settings_.console, p->out_, p->outPending_);
    if (p->fd_ >= 0) {
      p->writeFrom(p->fd_, p->fileWriting_.view(), p->fileWritten_, false);
      p->writeAllOf(p->fd_, p->file_, p->filePending_);
    }
  }
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// From another thread while the game may still run (the second stop signal): new lines are refused
// and a flush under way stops at its next write; once it has (a second at most: standard output may
// be a pipe nobody reads), what is left goes out under the locks, so no line is half made or stale.
void LogPrinter::writeBeforeForcedExit() {
  halted_.store(true);
  std::unique_lock order(flushing_, std::defer_lock);
  for (int i = 0; !order.try_lock(); ++i) {
    if (i == 1000) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::lock_guard lock(filling_);
  writeFrom(settings_.console, outWriting_.view(), outWritten_, false);
  writeAllOf(settings_.console, out_, outPending_);
  if (fd_ >= 0) {
    writeFrom(fd_, fileWriting_.view(), fileWritten_, false);
    writeAllOf(fd_, file_, filePending_);
  }
}

std::string LogPrinter::failure() const {
  const int error = fileError_.load();
  return error == 0 ? "" : "cannot write log file " + settings_.file + ": " + std::strerror(error);
}

void LogPrinter::writeAll(int fd, std::string_view data) {
  std::atomic<size_t> written{0};
  writeFrom(fd, data, written, false);
}

// The lines being filled, then the owner's pending ones, which came after them.
void LogPrinter::writeAllOf(int fd, const LogBuffer& data, const PendingLines& pending) {
  writeAll(fd, data.view());
  writeAll(fd, pending.untaken());
}
