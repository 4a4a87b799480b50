#include "net/SocketManager.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "net/FrameCutter.h"
#include "net/Wakeup.h"
#include "platform/engine/Deliver.h"
#include "platform/engine/PathText.h"
#include "platform/engine/HostError.h"
#include "platform/engine/SystemError.h"
#include "platform/engine/Log.h"

using engine::Log;

SocketManager::Queue SocketManager::qSend;
SocketManager::Queue SocketManager::qRecv;
engine::Bytes SocketManager::bufRecv;
int32_t SocketManager::bufRecvLen = 0;
engine::Bytes SocketManager::bufRecv2;
engine::Bytes SocketManager::bufSend = engine::makeBytes(SEND_BUFF_SIZE);
SocketManager::ConnectCallback SocketManager::onConnect;
SocketManager::ConnectCallback SocketManager::onDisconnect;
SocketManager::RecvCallback SocketManager::onRecv;
std::atomic<int> SocketManager::socket{-1};
std::atomic<int32_t> SocketManager::step{STEP_IDLE};
std::atomic<std::string*> SocketManager::ip{nullptr};
std::atomic<int32_t> SocketManager::port{0};
std::atomic<std::thread*> SocketManager::thread{nullptr};
std::atomic<bool> SocketManager::isClosing{false};
script::TableRef SocketManager::recvTable;

namespace {

std::string probeHostName = "localhost";
// The receive ring's back index when the current connection came up: frames before it belong to
// an earlier connection. Written by the network thread before it stores STEP_CONNECTED.
std::atomic<int32_t> recvMark{0};
// Set on the thread that init starts: only that one runs the loop while it exists (a second loop
// would be a second consumer of the send ring).
thread_local bool onNetworkThread = false;
// Main thread: the current connection was reported through onConnect.
bool reported = false;

// A slow peer must not hold the network thread for ever in the middle of a frame.
constexpr auto SEND_TIMEOUT = std::chrono::seconds(5);

bool threadWanted() { return SocketManager::thread.load() != nullptr; }

// The network thread sleeps in poll until the socket has bytes or the main thread has work for it
// (a connect, a close, a frame to send, destroy): an idle link costs no wake-ups.
const Wakeup& wakeup() {
  static const Wakeup instance;
  return instance;
}

// Bytes are still read on the 15 ms grid of the thread's start, as a polling loop would read them:
// a burst is taken in one read and cut as before, so the reassembly and ring limits drop the same
// connections. Only the wait between reads is spent asleep.
std::chrono::steady_clock::time_point gridStart;

timespec untilNextTick() {
  using namespace std::chrono;
  const auto tick = milliseconds(SocketManager::POLL_MS);
  const auto since = steady_clock::now() - gridStart;
  const auto left = duration_cast<nanoseconds>(tick - since % tick);
  return timespec{static_cast<time_t>(left.count() / 1000000000), static_cast<long>(left.count() % 1000000000)};
}

// False when destroy ended the wait: the loop is to leave.
bool waitForWork() {
  bool bytesWaiting = false;
  for (;;) {
    const int fd = SocketManager::socket.load();
    pollfd p[2] = {{wakeup().fd(), POLLIN, 0}, {fd, POLLIN, 0}};
    const nfds_t count = fd >= 0 && !bytesWaiting ? 2 : 1;
    const timespec tick = untilNextTick();
    const int r = ::ppoll(p, count, bytesWaiting ? &tick : nullptr, nullptr);
    if (r < 0 && errno != EINTR) throw std::runtime_error(engine::errnoText("poll"));
    if (r > 0 && p[0].revents) {
      // Cleared before the turn looks at its work, so a signal during the turn makes the next poll return.
      wakeup().drain();
      return threadWanted();
    }
    if (r == 0) return threadWanted();  // the tick after bytes came
    if (r > 0 && count == 2 && p[1].revents) bytesWaiting = true;
  }
}

// Waits until fd is writable (or failed), in poll-interval slices so that destroy is seen.
// Returns false when the wait was given up.
bool waitWritable(int fd, std::chrono::steady_clock::time_point deadline) {
  while (threadWanted()) {
    pollfd p{fd, POLLOUT, 0};
    int r = ::poll(&p, 1, SocketManager::POLL_MS);
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() >= deadline) {
      errno = ETIMEDOUT;
      return false;
    }
  }
  errno = ECANCELED;
  return false;
}

// The whole frame goes out, also when the kernel takes it in pieces.
bool sendAll(int fd, const uint8_t* data, size_t length) {
  auto deadline = std::chrono::steady_clock::now() + SEND_TIMEOUT;
  while (length > 0) {
    ssize_t n = ::send(fd, data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      data += n;
      length -= static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!waitWritable(fd, deadline)) return false;
    } else {
      return false;
    }
  }
  return true;
}

int newSocket(int family) {
  int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd >= 0 && family == AF_INET6) {
    int off = 0;  // dual-stack: IPv4 servers stay reachable through mapped addresses
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
  }
  return fd;
}

// Connects fd without blocking the loop's view of destroy; the kernel's own connect time-out holds.
bool connectOne(int fd, const addrinfo& a) {
  if (::connect(fd, a.ai_addr, a.ai_addrlen) == 0) return true;
  if (errno != EINPROGRESS && errno != EINTR) return false;
  if (!waitWritable(fd, std::chrono::steady_clock::time_point::max())) return false;
  int err = 0;
  socklen_t len = sizeof err;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return false;
  errno = err;
  return err == 0;
}

// The highest scheduling priority this process may give a thread (lowest nice value allowed).
void raisePriority() {
  const id_t self = static_cast<id_t>(::gettid());  // Linux: nice values are per thread
  errno = 0;
  int current = ::getpriority(PRIO_PROCESS, self);
  if (errno != 0) return;
  for (int nice = -20; nice < current; ++nice)
    if (::setpriority(PRIO_PROCESS, self, nice) == 0) return;
}

// Starts the network loop once init has made way for it, unless it runs already (main thread).
void startLoop() {
  std::thread* t = SocketManager::thread.load();
  if (!t || t->joinable()) return;
  *t = std::thread([] {
    onNetworkThread = true;
    ::pthread_setname_np(::pthread_self(), "lh-network");
    raisePriority();
    SocketManager::threadRun();
  });
}

}  // namespace

// ---- Queue ----

void SocketManager::Queue::init(int32_t slots, int32_t subLen) {
  bufLen = slots > 0 ? slots : 0;
  this->subLen = subLen > 0 ? subLen : 0;
  buf = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(bufLen) * static_cast<size_t>(this->subLen));
  qb.store(0);
  qf.store(0);
}

uint8_t* SocketManager::Queue::back() {
  if (bufLen <= 0) return nullptr;
  int32_t b = qb.load(std::memory_order_relaxed);
  if ((b + 1) % bufLen == qf.load(std::memory_order_acquire)) return nullptr;
  return slot(b);
}

void SocketManager::Queue::push() {
  if (!back()) assertFailure();
  qb.store((qb.load(std::memory_order_relaxed) + 1) % bufLen, std::memory_order_release);
}

uint8_t* SocketManager::Queue::front() {
  if (bufLen <= 0) return nullptr;
  int32_t f = qf.load(std::memory_order_relaxed);
  if (f == qb.load(std::memory_order_acquire)) return nullptr;
  return slot(f);
}

void SocketManager::Queue::pop() {
  if (!front()) assertFailure();
  qf.store((qf.load(std::memory_order_relaxed) + 1) % bufLen, std::memory_order_release);
}

int32_t SocketManager::Queue::size() const {
  if (bufLen <= 0) return 0;
  return (qb.load(std::memory_order_acquire) - qf.load(std::memory_order_acquire) + bufLen) % bufLen;
}

// ---- main thread ----

void SocketManager::setProbeHost(const std::string& host) { probeHostName = host; }
const std::string& SocketManager::probeHost() { return probeHostName; }

void SocketManager::assertFailure() { throw engine::HostError("SocketManager: index out of range"); }

void SocketManager::init() {
  // Two loops would be two consumers of one ring.
  if (thread.load()) {
    Log::error("SocketManager init: the network thread is already running");
    return;
  }
  qSend.init(SEND_SLOTS, static_cast<int32_t>(bufSend->size()));
  qRecv.init(RECV_SLOTS, RECV_SLOT_SIZE);
  // The thread itself starts with the first connect (or now, for one asked before): a game that
  // never connects pays for no thread. The pointer is published before the thread runs, so its first
  // turn already sees it.
  thread.store(new std::thread);
  if (ip.load()) startLoop();
}

void SocketManager::setup(const script::TableRef& recv) { recvTable = recv; }

void SocketManager::connect(const std::string& ipT, int32_t portT) {
  engine::pathText(ipT, "SocketManager.connect: the host");
  // Set before the check on purpose: games reconnect by calling connect again and count on a refused
  // call still ending the live connection.
  isClosing.store(true);
  if (step.load() != STEP_IDLE) {
    wakeup().signal();
    assertFailure();
  }
  port.store(portT, std::memory_order_relaxed);
  delete ip.exchange(new std::string(ipT), std::memory_order_acq_rel);
  Log::info("SocketManager connect begin " + ipT + " " + std::to_string(portT));
  wakeup().signal();
  startLoop();
}

void SocketManager::close() {
  isClosing.store(true);
  wakeup().signal();
  step.store(STEP_IDLE);
  reported = false;
}

void SocketManager::destroy() {
  // The loop leaves at once; the socket is closed only once nobody uses it.
  if (std::thread* t = thread.exchange(nullptr)) {
    wakeup().signal();
    if (t->joinable()) {
      if (t->get_id() == std::this_thread::get_id()) t->detach();
      else t->join();
    }
    delete t;
  }
  delete ip.exchange(nullptr);
  closeSocket();
  reported = false;
}

engine::Bytes SocketManager::getBufSend() { return bufSend; }

void SocketManager::send(int32_t bufSendLen) {
  if (socket.load() < 0) return;
  uint8_t* slot = qSend.back();
  if (!slot) throw engine::HostError("SocketManager send: the send queue is full");
  slot[0] = static_cast<uint8_t>(bufSendLen - 2);
  if (bufSendLen < 2 || bufSendLen > 257) assertFailure();
  std::memcpy(slot + 1, bufSend->data() + 1, static_cast<size_t>(bufSendLen - 1));
  qSend.push();
  wakeup().signal();
}

void SocketManager::pumpFrames() {
  while (const uint8_t* slot = qRecv.front()) {
    int32_t count = (slot[0] | (slot[1] << 8)) + 1;
    recvTable.setBytes(1, slot + 2, count);
    qRecv.pop();
    if (onRecv) engine::callGuarded([count] { onRecv(count); }, "SocketManager onRecv");
    else Log::error("SocketManager onRecv is not set");
  }
}

void SocketManager::update() {
  int32_t expected = step.load();
  switch (expected) {
    case STEP_CONNECTED: {
      if (!step.compare_exchange_strong(expected, STEP_PUMPING)) return;
      int32_t mark = recvMark.load(std::memory_order_acquire);
      while (qRecv.qf.load(std::memory_order_relaxed) != mark && qRecv.front()) qRecv.pop();
      reported = true;
      if (onConnect) engine::callGuarded([] { onConnect(); }, "SocketManager onConnect");
      break;
    }
    case STEP_PUMPING:
      pumpFrames();
      break;
    case STEP_LOST: {
      // What the lost connection delivered before it went down still reaches the scripts.
      if (reported) pumpFrames();
      if (!step.compare_exchange_strong(expected, STEP_IDLE)) return;
      reported = false;
      if (onDisconnect) engine::callGuarded([] { onDisconnect(); }, "SocketManager onDisconnect");
      break;
    }
    default:
      break;
  }
}

// ---- either thread ----

void SocketManager::closeSocket() {
  int fd = socket.exchange(-1);
  if (fd < 0) return;
  ::shutdown(fd, SHUT_RDWR);  // fails harmlessly when it never connected
  ::close(fd);
  step.store(STEP_IDLE);
}

// ---- network thread ----

void SocketManager::fail() {
  closeSocket();
  step.store(STEP_LOST);
}

void SocketManager::openSocket() {
  int family = AF_UNSPEC;
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* probe = nullptr;
  int rc = ::getaddrinfo(probeHostName.c_str(), nullptr, &hints, &probe);
  if (rc != 0) {
    Log::info(std::string("AddressFamily.InterNetwork") + ::gai_strerror(rc));
    family = AF_INET;
  } else if (!probe) {
    Log::info("address.Length=0");
  } else if (probe->ai_family == AF_INET6) {
    Log::info("AddressFamily.InterNetworkV6");
    family = AF_INET6;
  } else {
    Log::info("AddressFamily.InterNetwork");
    family = AF_INET;
  }
  if (probe) ::freeaddrinfo(probe);

  std::unique_ptr<std::string> target(ip.exchange(nullptr, std::memory_order_acq_rel));
  if (!target) return;
  int32_t portT = port.load(std::memory_order_relaxed);
  const std::string where = *target + " " + std::to_string(portT);

  bool ok = false;
  if (family != AF_UNSPEC && portT >= 0 && portT <= 65535) {
    hints.ai_family = family;
    hints.ai_flags = family == AF_INET6 ? (AI_V4MAPPED | AI_ALL) : 0;
    addrinfo* found = nullptr;
    if (::getaddrinfo(target->c_str(), std::to_string(portT).c_str(), &hints, &found) == 0) {
      // Every address of the name is tried in order, each on a fresh socket.
      for (addrinfo* a = found; a && !ok && threadWanted(); a = a->ai_next) {
        int fd = newSocket(family);
        if (fd < 0) break;
        socket.store(fd);
        ok = connectOne(fd, *a);
        if (!ok) closeSocket();
      }
      ::freeaddrinfo(found);
    }
  }
  if (!ok && !threadWanted()) return;  // stopped while connecting: destroy reports nothing
  if (!ok) {
    Log::info("SocketManager connect fail " + where);
    fail();
    return;
  }
  Log::info("SocketManager connect success " + where);
  // Made with the first connection: a game that never connects does not zero them at start-up.
  if (!bufRecv) bufRecv = engine::makeBytes(RECV_BUFF_SIZE);
  if (!bufRecv2) bufRecv2 = engine::makeBytes(RECV_SLOT_SIZE);
  bufRecvLen = 0;
  while (qSend.front()) qSend.pop();
  recvMark.store(qRecv.qb.load(std::memory_order_relaxed), std::memory_order_release);
  step.store(STEP_CONNECTED);
}

// Returns false when the turn ends here (the socket went down before any cutting).
bool SocketManager::receiveAndCut() {
  uint8_t* buffer = bufRecv->data();
  const int32_t capacity = static_cast<int32_t>(bufRecv->size());
  ssize_t n = ::recv(socket.load(), buffer + bufRecvLen, static_cast<size_t>(capacity - bufRecvLen), MSG_DONTWAIT);
  if (n == 0) {
    Log::info("!socket.Connected");
    fail();
    return false;
  }
  if (n < 0) {
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      Log::error("SocketManager " + engine::errnoText("receive"));
      fail();
      return false;
    }
    n = 0;
  }
  bufRecvLen += static_cast<int32_t>(n);
  if (bufRecvLen >= capacity) {
    fail();
    return false;
  }

  const FrameCut cut = cutFrames(buffer, bufRecvLen, static_cast<int32_t>(bufRecv2->size()), qRecv);
  if (cut.failed && !cut.error.empty()) {
    Log::error(cut.error);
    fail();
    return false;
  }
  if (cut.failed) fail();
  const int32_t pos = cut.consumed;
  std::memmove(buffer, buffer + pos, static_cast<size_t>(bufRecvLen - pos));
  bufRecvLen -= pos;
  return true;
}

void SocketManager::sendQueued() {
  while (const uint8_t* slot = qSend.front()) {
    int fd = socket.load();
    if (fd < 0) {
      Log::error("SocketManager send: the socket is closed");
      fail();
      return;
    }
    if (!sendAll(fd, slot, static_cast<size_t>(slot[0]) + 2)) {
      Log::error("SocketManager " + engine::errnoText("send"));
      fail();
      return;
    }
    qSend.pop();
  }
}

void SocketManager::threadRun() {
  if (!onNetworkThread && thread.load()) {
    Log::error("SocketManager threadRun: the network loop is already running");
    return;
  }
  try {
    gridStart = std::chrono::steady_clock::now();
    while (waitForWork()) {
      if (isClosing.exchange(false)) closeSocket();
      if (socket.load() < 0) {
        if (!ip.load(std::memory_order_acquire)) continue;
        // connect stores its close request before ip: with no socket left it is done, and it must
        // not close the connection made now (a turn may see ip but not the request that came first).
        isClosing.store(false);
        openSocket();
        if (socket.load() < 0) continue;
      }
      if (!receiveAndCut()) continue;
      sendQueued();
    }
  } catch (const std::exception& e) {
    Log::error(std::string("SocketManager network thread ended: ") + e.what());
  }
}
