/*
 * Carries batches of file paths from the watcher to the game over a Unix stream socket pair. Each
 * path ends with a newline and each batch with an empty line, because a stream keeps no message
 * boundaries. After make() both ends are open, and each side closes the one it does not use.
 */
#include "player/ReloadChannel.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <utility>

namespace {

// The -1 keeps the destructor from closing a descriptor that was already closed or moved away.
void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

ReloadChannel ReloadChannel::make() {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) throw std::runtime_error("cannot make the reload channel");
  return ReloadChannel(fds[0], fds[1]);
}

ReloadChannel::ReloadChannel(ReloadChannel&& other) noexcept
    : watcher_(std::exchange(other.watcher_, -1)), game_(std::exchange(other.game_, -1)), partial_(std::move(other.partial_)) {}

ReloadChannel::~ReloadChannel() {
  closeFd(watcher_);
  closeFd(game_);
}

void ReloadChannel::keepGameEnd() { closeFd(watcher_); }
void ReloadChannel::keepWatcherEnd() { closeFd(game_); }

// {"a", "b"} travels as "a\nb\n\n", so a path must not be empty or hold a newline. On false, part
// of the batch may already have been sent.
bool ReloadChannel::send(const std::vector<std::string>& paths) {
  std::string batch;
  for (const std::string& path : paths) batch += path + "\n";
  batch += "\n";  // the batch's end
  for (size_t done = 0; done < batch.size();) {
    // A game gone meanwhile is no signal to the watcher.
    ssize_t n = ::send(watcher_, batch.data() + done, batch.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::vector<std::string> ReloadChannel::take() {
  char buffer[4096];
  for (;;) {
    // Never blocks; end of stream and errors just end the reading, and whole batches already
    // received are still returned.
    ssize_t n = ::recv(game_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    partial_.append(buffer, static_cast<size_t>(n));
  }
  std::vector<std::string> paths;
  // The last empty line bounds what is complete: "a\n\nb\n\nc" yields a and b, and "c" waits in
  // partial_ for a later call.
  size_t end = partial_.rfind("\n\n");
  if (end == std::string::npos) return paths;
  const size_t whole = end + 2;
  size_t at = 0;
  while (at < whole) {
    size_t eol = partial_.find('\n', at);
    if (eol > at) paths.push_back(partial_.substr(at, eol - at));
    at = eol + 1;
  }
  partial_.erase(0, whole);
  return paths;
}

// True means bytes are there, not that a batch is whole, so take() may still return nothing. With
// 1500 microseconds left it polls for 2 ms.
bool ReloadChannel::waitUntil(std::chrono::steady_clock::time_point until) const {
  using namespace std::chrono;
  const auto left = duration_cast<microseconds>(until - steady_clock::now()).count();
  if (left <= 0) return false;
  pollfd fd{game_, POLLIN, 0};
  // Rounded up, so that a frame is never started early.
  return ::poll(&fd, 1, static_cast<int>((left + 999) / 1000)) > 0 && (fd.revents & POLLIN);
}
