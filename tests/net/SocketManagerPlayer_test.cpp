// The player's boot starts the network thread after the scripts' Main, pumps it on every fixed step
// and stops it at quit: a packaged game script talks to a loopback server and quits.
#include <gtest/gtest.h>

#include <thread>

#include "net/LoopbackPeer.h"
#include "support/TestSupport.h"

using net_test::frame;
using net_test::LoopbackPeer;
using namespace testing_support;
using namespace std::chrono_literals;

namespace {

// Echoes each frame until one starts with '!'. recv counts from 1 and the send buffer from 0,
// where entry 0 is left for send to fill with length - 2. For "ping" n is 4, so send(6) puts 04 00
// and the four letters on the wire.
const char* gameMain = R"(
local recv = {}
function Main()
  SocketManager.setup(recv)
  SocketManager.onConnect = function() print('game connected') end
  SocketManager.onRecv = function(n)
    if recv[1] == string.byte('!') then
      print('game bye')
      SocketManager.close()
      Engine.Application.Quit()
      return
    end
    local buf = SocketManager.getBufSend()
    buf[1] = 0
    for i = 1, n do buf[i + 1] = recv[i] end
    SocketManager.send(n + 2)
  end
  SocketManager.connect('localhost', PORT)
end
)";

TEST(SocketPlayer, TheBootedGameEchoesThroughItsConnectionAndQuits) {
  LoopbackPeer peer;
  TempDir dir;
  std::string main = gameMain;
  // The port is known only once the peer listens, so the script is completed here, before packing.
  main.replace(main.find("PORT"), 4, std::to_string(peer.port()));
  writeFile(dir / "assets/cfg", "v1");
  writeFile(dir / "assets/src/Lua/Main.lua", main);
  const std::string player = shellQuote(binaryDir() + "/luahost");
  const std::string apk = (dir / "game.apk").string();
  ASSERT_EQ(run(player + " pack --assets " + shellQuote((dir / "assets").string()) + " -o " + shellQuote(apk)), 0);

  std::string echoed;
  bool closed = false;
  // The server needs its own thread because capture below blocks until the player has ended.
  std::thread server([&] {
    if (!peer.accept(5s)) return;
    peer.write(frame("ping"));
    // Six bytes are the two count bytes and "ping".
    echoed = peer.read(6, 5s);
    peer.write(frame("!"));
    closed = peer.waitClosed(5s);
  });
  int status = -1;
  std::string out = capture(player + " run --package " + shellQuote(apk) + " --data " +
                                shellQuote((dir / "data").string()) + " --fps 100 --frames 1000 --probe-host 127.0.0.1",
                            &status);
  // echoed and closed are written by the server thread, so they may be read only after the join.
  server.join();

  EXPECT_EQ(status, 0);
  // The explicit length keeps the zero byte, which would otherwise end the literal.
  EXPECT_EQ(echoed, std::string("\x04\x00ping", 6));
  EXPECT_TRUE(closed);
  const std::string port = std::to_string(peer.port());
  size_t init9 = out.find("I --------->onInit9");
  size_t begin = out.find("I SocketManager connect begin localhost " + port);
  size_t family = out.find("I AddressFamily.InterNetwork\n");
  size_t success = out.find("I SocketManager connect success localhost " + port);
  size_t bye = out.find("game bye");
  // A missing line gives npos, the largest size_t, which would satisfy any comparison that has it
  // on the right.
  ASSERT_NE(init9, std::string::npos) << out;
  EXPECT_LT(begin, init9) << out;  // Main runs before the thread starts; the request waits for it
  EXPECT_LT(init9, family) << out;
  EXPECT_LT(family, success) << out;
  EXPECT_LT(out.find("game connected"), bye) << out;
  // Needed besides the comparison above, which a missing goodbye would pass.
  EXPECT_NE(bye, std::string::npos) << out;
}

TEST(SocketPlayer, TheProbeHostOptionNeedsAName) {
  int status = -1;
  // The shell removes the redirection, so --probe-host is the last argument and has no value.
  capture(shellQuote(binaryDir() + "/luahost") + " run --package x --data y --probe-host 2>/dev/null", &status);
  EXPECT_EQ(status, 2);
}

}  // namespace
