// A game script drives the connection through the real runtime: it connects to a loopback server,
// echoes every frame back through the send buffer and closes.
#include <gtest/gtest.h>

#include <thread>

#include "bridge/DelegateFactory.h"
#include "net/LoopbackPeer.h"
#include "net/SocketManager.h"
#include "platform/script/ScriptTest.h"

// Declared outside the unnamed namespace, so that the names link to the definitions in other
// sources.
void bindSocketManager(lua_State* L);
void bindDelegateFactory(lua_State* L);

using net_test::frame;
using net_test::LoopbackPeer;
using namespace std::chrono_literals;

namespace {

// Logs each callback in events and echoes each frame not starting with '!'. On the goodbye it
// first tries a second connect; pcall keeps that error inside the callback, so close is still
// reached and the message can be checked afterwards.
const char* echoScript = R"(
recv = {}
events = {}
SocketManager.setup(recv)
SocketManager.onConnect = function() events[#events + 1] = 'connect' end
SocketManager.onDisconnect = function() events[#events + 1] = 'disconnect' end
SocketManager.onRecv = function(n)
  events[#events + 1] = 'recv ' .. n
  if recv[1] == string.byte('!') then  -- the server says goodbye
    connectError = select(2, pcall(SocketManager.connect, '127.0.0.1', 1))
    SocketManager.close()
    return
  end
  local buf = SocketManager.getBufSend()
  buf[1] = 0  -- high byte of the count
  for i = 1, n do buf[i + 1] = recv[i] end
  SocketManager.send(n + 2 + 0.75)  -- the fraction is dropped
end
)";

class SocketScriptTest : public script_test::ScriptTest {
 protected:
  void SetUp() override {
    // Comes first, as the bindings need the Lua state that L() returns. The script itself makes
    // the recv table and calls setup.
    start();
    bindSocketManager(L());
    DelegateFactory::Init();
    bindDelegateFactory(L());
    SocketManager::setProbeHost("127.0.0.1");
    SocketManager::init();
  }
  void TearDown() override { net_test::resetSocketManager(); }
  // The fixed steps, until the script's events reach n (at most 3 s).
  bool pumpUntilEvents(int n) {
    auto deadline = std::chrono::steady_clock::now() + 3s;
    // Checked before each update, so no step runs once enough events are there.
    while (std::stoi(global("#events")) < n) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      SocketManager::update();
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }
};

TEST_F(SocketScriptTest, AScriptConnectsEchoesFramesAndCloses) {
  LoopbackPeer peer;
  run(echoScript);
  run("SocketManager.connect('127.0.0.1', " + std::to_string(peer.port()) + ")");
  ASSERT_TRUE(peer.accept());
  ASSERT_TRUE(pumpUntilEvents(1));

  peer.write(frame("hello"));
  ASSERT_TRUE(pumpUntilEvents(2));
  // The echo carries the count itself, 5, where the incoming frame's length field held 5 - 1 = 4.
  EXPECT_EQ(peer.read(7), std::string("\x05\x00hello", 7));
  peer.write(frame("x") + frame(std::string(255, 'y')));
  ASSERT_TRUE(pumpUntilEvents(4));
  // Two frames in one write must come back as two echoes in order. The second has 255 bytes, the
  // highest count one byte can hold, and so uses the longest accepted send, 257.
  EXPECT_EQ(peer.read(3 + 257), std::string("\x01\x00x", 3) + "\xff" + std::string(1, '\0') + std::string(255, 'y'));
  peer.write(frame("!bye"));
  ASSERT_TRUE(pumpUntilEvents(5));
  EXPECT_TRUE(peer.waitClosed(1s));
  // The pause and one more update give an unwanted disconnect event time to show up in the list
  // below.
  std::this_thread::sleep_for(50ms);
  SocketManager::update();

  EXPECT_EQ(global("table.concat(events, ',')"), "connect,recv 5,recv 1,recv 255,recv 4");  // close reports nothing
  EXPECT_NE(global("connectError"), "nil");  // a connect while connected is a script error
  EXPECT_EQ(global("type(SocketManager.onRecv)"), "userdata");
  EXPECT_EQ(global("type(SocketManager.New())"), "userdata");
}

TEST_F(SocketScriptTest, BadArgumentsAreScriptErrors) {
  // Sets the connection up properly first, so that each error below comes from its own bad
  // argument.
  run(echoScript);
  EXPECT_NE(error("SocketManager.setup(5)"), "");
  EXPECT_NE(error("SocketManager.connect('127.0.0.1')"), "");
  EXPECT_NE(error("SocketManager.onRecv = 5"), "");
}

}  // namespace
