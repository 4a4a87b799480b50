/*
 * Turns the bytes of one TCP connection into a queue of items, and sends framed messages back. The
 * reader thread accepts a client, feeds what it receives to a MessageReader and pushes each
 * finished body, with connect and disconnect notices in the same queue, so next() yields them in
 * the order they happened. While that thread runs, the others only shut the client socket down and
 * leave the closing to it. An eventfd wakes it from poll() when the server stops or drops its
 * client.
 */
#include "debug/DebugServer.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "debug/MessageFraming.h"

namespace debug {
namespace {

// Tries the addresses the host resolves to, in order, and keeps the first that can be bound and
// listened on. For an address that fails there, the reason is kept, so the exception carries the
// last one.
int listenOn(const std::string& host, int port, int& boundPort) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0)
    throw std::runtime_error("cannot listen for a debugger on " + host + ":" + service + ": " + gai_strerror(rc));
  std::string why = "no address";
  int fd = -1;
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(fd, a->ai_addr, a->ai_addrlen) != 0 || listen(fd, 1) != 0) {
      // The text is taken before close(), which may change errno.
      why = std::strerror(errno);
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  if (fd < 0) throw std::runtime_error("cannot listen for a debugger on " + host + ":" + service + ": " + why);
  // Port 0 lets the system choose, so the real port is read back from the socket. It sits in a
  // different structure for IPv6 and IPv4, in network byte order.
  sockaddr_storage bound{};
  socklen_t size = sizeof bound;
  getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size);
  boundPort = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6&>(bound).sin6_port)
                                          : ntohs(reinterpret_cast<sockaddr_in&>(bound).sin_port);
  return fd;
}

}  // namespace

DebugServer::DebugServer(const std::string& host, int port) {
  listenFd_ = listenOn(host, port, port_);
  wakeFd_ = eventfd(0, EFD_CLOEXEC);
  if (wakeFd_ < 0) {
    // A constructor that throws gets no destructor call, so the listening socket is closed here by
    // hand.
    close(listenFd_);
    throw std::runtime_error(std::string("cannot start the debugger: ") + std::strerror(errno));
  }
  // Started last, because the thread uses both descriptors at once.
  reader_ = std::thread([this] { readLoop(); });
}

DebugServer::~DebugServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  // Any nonzero count makes the eventfd readable, which ends the reader's poll() without waiting
  // for its timeout.
  uint64_t one = 1;
  [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof one);
  // The reader still polls these descriptors until it returns, so they are closed only after the
  // join.
  reader_.join();
  std::lock_guard lock(mutex_);
  closeClientLocked();
  close(listenFd_);
  close(wakeFd_);
}

void DebugServer::push(Incoming item) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(item));
  }
  ready_.notify_one();
}

// The caller holds mutex_. With no client this changes nothing, so it can be called twice.
void DebugServer::closeClientLocked() {
  if (clientFd_ >= 0) {
    shutdown(clientFd_, SHUT_RDWR);
    close(clientFd_);
  }
  clientFd_ = -1;
}

void DebugServer::readLoop() {
  MessageReader reader;
  int client = -1;  // the reader's own copy: it alone opens and closes the client socket
  // Ends the current connection from the reader's side. If clientFd_ no longer matches,
  // dropClient() has already let go of it, and only the reader's own copy is left to close. The
  // fresh MessageReader keeps half a message from one client out of the next one's stream.
  auto drop = [&](const std::string& why) {
    {
      std::lock_guard lock(mutex_);
      if (clientFd_ == client) closeClientLocked();
      else close(client);
    }
    client = -1;
    reader = MessageReader{};
    push({Incoming::Disconnected, why});
  };
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) break;
      if (client >= 0 && clientFd_ != client) {  // dropped by the main thread
        close(client);
        client = -1;
        reader = MessageReader{};
        continue;
      }
    }
    // The second slot is the client or the listener, never both, so another client is not accepted
    // until this one has gone.
    pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {client >= 0 ? client : listenFd_, POLLIN, 0}};
    if (poll(fds, 2, 200) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents) {  // stopping, or a drop: the loop's head sees which
      uint64_t count = 0;
      // Reading resets the counter to zero; left unread, it would make every later poll() return
      // at once.
      [[maybe_unused]] ssize_t got = read(wakeFd_, &count, sizeof count);
      continue;
    }
    if (!fds[1].revents) continue;
    if (client < 0) {
      int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      int on = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      // A client that stops reading must not hold the game: its writes give up after a while.
      timeval limit{.tv_sec = 5, .tv_usec = 0};
      setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
      client = fd;
      {
        std::lock_guard lock(mutex_);
        clientFd_ = fd;
        // Numbers start at 1, which leaves 0 free to mean no client.
        ++clientId_;
      }
      push({Incoming::Connected, ""});
      continue;
    }
    char buffer[16384];
    ssize_t n = recv(client, buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      drop(n == 0 ? "the client closed the connection" : std::strerror(errno));
      continue;
    }
    reader.feed({buffer, static_cast<size_t>(n)});
    while (auto body = reader.next()) push({Incoming::Message, std::move(*body)});
    // Checked after the finished bodies are queued, so those reach the main thread before the
    // Disconnected item.
    if (!reader.error().empty()) drop("bad message from the client: " + reader.error());
  }
  if (client >= 0) {
    std::lock_guard lock(mutex_);
    if (clientFd_ == client) closeClientLocked();
    else close(client);
  }
}

std::optional<Incoming> DebugServer::next(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // The predicate guards against spurious wake-ups. With a timeout of 0 the wait is skipped and an
  // empty queue returns nothing at once.
  if (queue_.empty() && timeout.count() > 0) ready_.wait_for(lock, timeout, [this] { return !queue_.empty(); });
  if (queue_.empty()) return std::nullopt;
  Incoming item = std::move(queue_.front());
  queue_.pop_front();
  return item;
}

bool DebugServer::send(std::string_view body) {
  const std::string framed = frameMessage(body);
  std::lock_guard lock(mutex_);
  return sendLocked(framed);
}

bool DebugServer::sendTo(uint64_t client, std::string_view body) {
  const std::string framed = frameMessage(body);
  std::lock_guard lock(mutex_);
  // Both checks are made under the lock that accepting takes, so a line meant for one client
  // cannot go to its successor.
  return client == clientId_ && sendLocked(framed);
}

uint64_t DebugServer::currentClient() const {
  std::lock_guard lock(mutex_);
  return clientFd_ >= 0 ? clientId_ : 0;
}

// The caller holds mutex_ for the whole loop: send() may take only part of the data, and another
// writer's bytes in between would break the framing.
bool DebugServer::sendLocked(std::string_view framed) {
  if (clientFd_ < 0) return false;
  size_t done = 0;
  while (done < framed.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE, which
    // by default ends the process.
    ssize_t n = ::send(clientFd_, framed.data() + done, framed.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {  // broken or stuck: the client is dropped, the reader reports it
      // Only shut down: the reader then sees the end of the stream in recv() and does the closing
      // and reporting.
      shutdown(clientFd_, SHUT_RDWR);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool DebugServer::connected() const {
  std::lock_guard lock(mutex_);
  return clientFd_ >= 0;
}

void DebugServer::dropClient() {
  {
    std::lock_guard lock(mutex_);
    // The descriptor stays open until the reader closes it, so its number cannot be given to
    // another socket while the reader still polls it.
    if (clientFd_ >= 0) shutdown(clientFd_, SHUT_RDWR);
    clientFd_ = -1;
  }
  uint64_t one = 1;
  [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof one);
}

}  // namespace debug
