// The debugger's end of the socket: listens on a TCP address, takes one client at a time and reads
// its messages on a thread of its own, queueing them for the main thread; writes go out from any
// thread under one lock (log lines arrive from workers too).
// Threads: the reader thread owns the listening socket, the framing and accepting; the client socket
// is shared under mutex_ (the reader closes it, writers write to it); the queue is under mutex_ too.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace debug {

struct Incoming {
  enum Kind { Message, Connected, Disconnected } kind = Message;
  std::string text;  // a message's body; why a client was dropped
};

class DebugServer {
 public:
  // Listens at once; throws std::runtime_error with a clear message when it cannot.
  DebugServer(const std::string& host, int port);
  ~DebugServer();
  DebugServer(const DebugServer&) = delete;
  DebugServer& operator=(const DebugServer&) = delete;

  int port() const { return port_; }
  // The next queued item, waiting up to `timeout` for one.
  std::optional<Incoming> next(std::chrono::milliseconds timeout = std::chrono::milliseconds(0));
  // Writes one message to the client, if there is one; false when there is none or it is gone.
  bool send(std::string_view body);
  // The same, only while `client` (a number from currentClient()) is still the one connected.
  bool sendTo(uint64_t client, std::string_view body);
  bool connected() const;
  // A number for the connected client, new for each connection; 0 while none is.
  uint64_t currentClient() const;
  // Drops the current client (after its disconnect request); the server listens on.
  void dropClient();

 private:
  void readLoop();
  void push(Incoming item);
  void closeClientLocked();
  bool sendLocked(std::string_view framed);

  int listenFd_ = -1;
  int wakeFd_ = -1;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Incoming> queue_;
  int clientFd_ = -1;
  uint64_t clientId_ = 0;  // of the connection in clientFd_; counts up
  bool stopping_ = false;
  std::thread reader_;
};

}  // namespace debug
