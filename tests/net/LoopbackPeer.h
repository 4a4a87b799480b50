// A game-server stand-in for the connection tests: a listening TCP socket on a loopback address and
// free port, one accepted client, and bounded reads and writes. Every wait has a time-out.
#pragma once
#include <chrono>
#include <string>
#include <string_view>

struct lua_State;

namespace net_test {

using namespace std::chrono_literals;

class LoopbackPeer {
 public:
  // Listens on address ("127.0.0.1" or "::1"); rcvbuf > 0 shrinks the accepted socket's receive
  // buffer (to make the client's sends block).
  explicit LoopbackPeer(const char* address = "127.0.0.1", int rcvbuf = 0);
  ~LoopbackPeer();
  LoopbackPeer(const LoopbackPeer&) = delete;
  LoopbackPeer& operator=(const LoopbackPeer&) = delete;

  int port() const { return port_; }
  // Accepts the next client (closing the previous one).
  bool accept(std::chrono::milliseconds timeout = 3s);
  void write(std::string_view bytes);
  // Exactly n bytes, or what came before the time-out or the client's close.
  std::string read(size_t n, std::chrono::milliseconds timeout = 3s);
  // What arrives within the time-out.
  std::string readFor(std::chrono::milliseconds timeout);
  // True when the client closed its end within the time-out.
  bool waitClosed(std::chrono::milliseconds timeout = 3s);
  void closeClient();

  // A loopback port on which nothing listens.
  static int unusedPort();

 private:
  int listen_ = -1;
  int client_ = -1;
  int port_ = 0;
  int rcvbuf_ = 0;
};

// A server frame: length field (body size - 1, little-endian) and the body.
std::string frame(std::string_view body);

// Starts the connection's network thread over a fresh global table `recv` of the state, with the
// loopback probe host; the caller sets the notifications first.
void startSocketManager(lua_State* L);

// Stops the connection and puts every class-wide field a test may have set back to its start value.
void resetSocketManager();

}  // namespace net_test
