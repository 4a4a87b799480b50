#include "platform/engine/Report.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/engine/JsonText.h"

namespace engine {

int Report::fd_ = -1;
bool Report::ownFd_ = false;
std::string Report::failure_;

namespace {

// A frame of a busy bot writes a few lines; a line longer than the buffer goes out on its own.
constexpr size_t CAPACITY = 64 * 1024;
char buffer[CAPACITY];
std::atomic<size_t> filled{0};   // bytes of complete lines in buffer
std::atomic<size_t> written{0};  // of those, already out

std::optional<int> descriptorOf(const std::string& target) {
  if (!target.starts_with("fd:")) return std::nullopt;
  std::string digits = target.substr(3);
  if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::atoi(digits.c_str());
}

}  // namespace

std::string Report::open(const std::string& target) {
  close();
  failure_.clear();
  if (auto fd = descriptorOf(target)) {
    if (*fd < 0) return "not a descriptor number: " + target;
    int flags = ::fcntl(*fd, F_GETFL);
    if (flags < 0) return target + ": " + std::strerror(errno);
    if ((flags & O_ACCMODE) == O_RDONLY) return target + ": the descriptor is not open for writing";
    ::fcntl(*fd, F_SETFD, FD_CLOEXEC);
    fd_ = *fd;
    ownFd_ = false;
  } else {
    fd_ = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) return target + ": " + std::strerror(errno);
    ownFd_ = true;
  }
  // A reader that goes away (a load generator stopped) is a failed write, not the end of the game.
  std::signal(SIGPIPE, SIG_IGN);
  return "";
}

namespace {

// {"type":TYPE,"name":NAME, the start of every line.
std::string lineOf(const char* type, std::string_view name) {
  std::string line = std::string("{\"type\":\"") + type + "\",\"name\":";
  JsonText::appendString(line, name);
  return line;
}

}  // namespace

void Report::request(std::string_view name, double milliseconds, bool ok, std::optional<std::string_view> message) {
  if (!enabled()) return;
  std::string line = lineOf("request", name);
  line += ",\"ms\":";
  JsonText::appendNumber(line, milliseconds);
  line += ok ? ",\"ok\":true" : ",\"ok\":false";
  if (message) {
    line += ",\"message\":";
    JsonText::appendString(line, *message);
  }
  add(line + "}\n");
}

void Report::event(std::string_view name, double value) {
  if (!enabled()) return;
  std::string line = lineOf("event", name) + ",\"value\":";
  JsonText::appendNumber(line, value);
  add(line + "}\n");
}

void Report::event(std::string_view name, std::string_view value) {
  if (!enabled()) return;
  std::string line = lineOf("event", name) + ",\"value\":";
  JsonText::appendString(line, value);
  add(line + "}\n");
}

void Report::add(const std::string& line) {
  if (filled.load(std::memory_order_relaxed) + line.size() > CAPACITY) flush();
  if (line.size() > CAPACITY) {
    writeOut(line.data(), line.size(), false);
    return;
  }
  const size_t at = filled.load(std::memory_order_relaxed);
  std::memcpy(buffer + at, line.data(), line.size());
  filled.store(at + line.size(), std::memory_order_release);
}

void Report::flush() {
  if (fd_ < 0) return;
  const size_t end = filled.load(std::memory_order_acquire);
  size_t from = written.load();
  if (from < end) writeOut(buffer + from, end - from, true);
  written.store(0);
  filled.store(0, std::memory_order_release);
}

// Every byte or a failure; once a write failed, the channel writes nothing more.
bool Report::writeOut(const char* data, size_t size, bool fromBuffer) {
  if (!failure_.empty()) return false;
  for (size_t done = 0; done < size;) {
    ssize_t n = ::write(fd_, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failure_ = n < 0 ? std::strerror(errno) : "nothing written";
      return false;
    }
    done += static_cast<size_t>(n);
    // A stopping signal goes on from here, not from the start.
    if (fromBuffer) written.store(static_cast<size_t>(data + done - buffer));
  }
  return true;
}

std::string Report::close() {
  if (fd_ < 0) return failure_;
  flush();
  if (ownFd_ && ::close(fd_) != 0 && failure_.empty()) failure_ = std::strerror(errno);
  fd_ = -1;
  return failure_;
}

void Report::flushOnSignal() {
  const int fd = fd_;
  if (fd < 0) return;
  size_t from = written.load();
  const size_t end = filled.load(std::memory_order_acquire);
  while (from < end) {
    ssize_t n = ::write(fd, buffer + from, end - from);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    from += static_cast<size_t>(n);
  }
  written.store(from);
}

}  // namespace engine
