#include "player/StopSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace {

constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
constexpr unsigned char END_WATCH = 0;  // the destructor's word to the thread

std::atomic<int> writeEnd{-1};
std::atomic<int> askedBy{0};  // outlives the object: the process ends by it after the run

void installHandler(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, nullptr);
}

}  // namespace

StopSignals::StopSignals(bool watched, std::function<void()> forcedExit)
    : forcedExit_(std::move(forcedExit)), watched_(watched) {
  // Without a pipe the signals keep their default action: the process ends at once.
  if (::pipe2(pipe_, O_CLOEXEC) != 0) return;
  writeEnd.store(pipe_[1]);
  thread_ = std::thread([this] { watch(); });
  for (int s : STOP_SIGNALS) installHandler(s, &StopSignals::onSignal);
  if (watched_) installHandler(SIGUSR1, &StopSignals::onSignal);
}

StopSignals::~StopSignals() {
  if (!thread_.joinable()) return;
  // The signals keep their meaning for what is left of the run (writing the log): a stop now ends
  // the process by the default action.
  for (int s : STOP_SIGNALS) installHandler(s, SIG_DFL);
  if (watched_) installHandler(SIGUSR1, SIG_IGN);
  writeEnd.store(-1);
  unsigned char end = END_WATCH;
  while (::write(pipe_[1], &end, 1) < 0 && errno == EINTR) {
  }
  thread_.join();
  ::close(pipe_[0]);
  ::close(pipe_[1]);
}

// Async-signal-safe: one byte into the pipe.
void StopSignals::onSignal(int signal) {
  const int saved = errno;
  const int fd = writeEnd.load();
  unsigned char word = static_cast<unsigned char>(signal);
  if (fd >= 0 && ::write(fd, &word, 1) < 0) {
  }
  errno = saved;
}

void StopSignals::watch() {
  for (;;) {
    unsigned char word = 0;
    ssize_t n = ::read(pipe_[0], &word, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || word == END_WATCH) return;
    const int signal = word;
    if (signal == SIGUSR1) {
      asked_.store(true, std::memory_order_release);
      continue;
    }
    if (!asked_.load(std::memory_order_acquire)) {
      askedBy.store(signal);
      asked_.store(true, std::memory_order_release);
      continue;
    }
    forcedExit_();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    std::_Exit(128 + signal);
  }
}

int StopSignals::received() { return askedBy.load(); }

void StopSignals::endBySignal() {
  const int signal = askedBy.load();
  if (signal == 0) return;
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}
