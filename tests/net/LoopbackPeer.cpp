/*
 * Runs the server end of a TCP connection with blocking sockets, so tests can play a game server.
 * The constructor binds, listens and reads back its port; accept must succeed before the read and
 * write calls have a client to work on. Reads poll against one fixed deadline, so several short
 * pieces cannot stretch the wait. The free functions build server frames and start or reset the
 * SocketManager statics that tests share.
 */
#include "net/LoopbackPeer.h"

#include "net/SocketManager.h"

#include <lua.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace net_test {

namespace {

// Gives poll's result: above 0 also for a hang-up or error, 0 for a time-out. The check for a
// negative rest matters because poll takes a negative time-out as an endless wait.
int waitReadable(int fd, std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() < 0) return 0;
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, static_cast<int>(left.count()));
}

}  // namespace

LoopbackPeer::LoopbackPeer(const char* address, int rcvbuf) : rcvbuf_(rcvbuf) {
  sockaddr_storage ss{};
  socklen_t len = 0;
  bool v6 = std::strchr(address, ':') != nullptr;
  if (v6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
    a->sin6_family = AF_INET6;
    inet_pton(AF_INET6, address, &a->sin6_addr);
    len = sizeof *a;
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&ss);
    a->sin_family = AF_INET;
    inet_pton(AF_INET, address, &a->sin_addr);
    len = sizeof *a;
  }
  listen_ = ::socket(ss.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Set before listen, as accepted sockets inherit the size and TCP fixes its window scaling
  // during the handshake.
  if (rcvbuf_ > 0) ::setsockopt(listen_, SOL_SOCKET, SO_RCVBUF, &rcvbuf_, sizeof rcvbuf_);
  if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&ss), len) != 0 || ::listen(listen_, 4) != 0)
    throw std::runtime_error(std::string("loopback peer: ") + std::strerror(errno));
  ::getsockname(listen_, reinterpret_cast<sockaddr*>(&ss), &len);
  // The address was bound with port 0, so the kernel chose one, which getsockname put into ss.
  port_ = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port : reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
}

LoopbackPeer::~LoopbackPeer() {
  closeClient();
  if (listen_ >= 0) ::close(listen_);
}

bool LoopbackPeer::accept(std::chrono::milliseconds timeout) {
  closeClient();
  if (waitReadable(listen_, std::chrono::steady_clock::now() + timeout) <= 0) return false;
  client_ = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
  if (client_ >= 0 && rcvbuf_ > 0) ::setsockopt(client_, SOL_SOCKET, SO_RCVBUF, &rcvbuf_, sizeof rcvbuf_);
  return client_ >= 0;
}

void LoopbackPeer::write(std::string_view bytes) {
  while (!bytes.empty()) {
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed client
    // into an error instead of SIGPIPE.
    ssize_t n = ::send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) throw std::runtime_error(std::string("loopback peer write: ") + std::strerror(errno));
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

std::string LoopbackPeer::read(size_t n, std::chrono::milliseconds timeout) {
  std::string out;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  char buf[4096];
  while (out.size() < n && waitReadable(client_, deadline) > 0) {
    // Capped at what is still wanted, so later bytes stay in the socket for the next read.
    ssize_t got = ::recv(client_, buf, std::min(sizeof buf, n - out.size()), 0);
    if (got <= 0) break;
    out.append(buf, static_cast<size_t>(got));
  }
  return out;
}

std::string LoopbackPeer::readFor(std::chrono::milliseconds timeout) {
  std::string out;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  char buf[4096];
  while (waitReadable(client_, deadline) > 0) {
    ssize_t got = ::recv(client_, buf, sizeof buf, 0);
    if (got <= 0) break;
    out.append(buf, static_cast<size_t>(got));
  }
  return out;
}

bool LoopbackPeer::waitClosed(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  char buf[4096];
  while (waitReadable(client_, deadline) > 0) {
    // Pending data is thrown away until recv reports the end; a reset counts as closed too.
    ssize_t got = ::recv(client_, buf, sizeof buf, 0);
    if (got <= 0) return true;
  }
  return false;
}

void LoopbackPeer::closeClient() {
  if (client_ >= 0) ::close(client_);
  client_ = -1;
}

int LoopbackPeer::unusedPort() {
  LoopbackPeer probe;
  return probe.port();  // closed again when probe goes
}

std::string frame(std::string_view body) {
  // The body needs 1 to 65536 bytes. A body of 300 gives 299 = 0x012B, sent as 2B 01.
  size_t l = body.size() - 1;
  std::string out{static_cast<char>(l & 0xff), static_cast<char>(l >> 8)};
  out.append(body);
  return out;
}

void startSocketManager(lua_State* L) {
  lua_newtable(L);
  // lua_setglobal pops this copy, which leaves the table itself on the stack for setup.
  lua_pushvalue(L, -1);
  lua_setglobal(L, "recv");
  SocketManager::setup(script::TableRef::at(L, -1));
  lua_pop(L, 1);
  SocketManager::setProbeHost("127.0.0.1");
  SocketManager::init();
}

void resetSocketManager() {
  // Comes first, so the network thread is stopped before the fields it may use change.
  SocketManager::destroy();
  SocketManager::onConnect = {};
  SocketManager::onDisconnect = {};
  SocketManager::onRecv = {};
  SocketManager::recvTable = {};
  SocketManager::step.store(SocketManager::STEP_IDLE);
  SocketManager::setProbeHost("localhost");
}

}  // namespace net_test
