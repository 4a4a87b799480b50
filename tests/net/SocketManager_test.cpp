// The server connection against real TCP peers on loopback: frame cutting, sending, the rings'
// limits, connection events, the address-family probe and bad server input.
#include "net/SocketManager.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "net/LoopbackPeer.h"
#include "platform/script/ScriptTest.h"

using net_test::frame;
using net_test::LoopbackPeer;
using namespace std::chrono_literals;

namespace {

// Fixture that ties a script state to the class-wide connection. The callbacks count events and
// collect frames; they run inside update(), on the test's own thread, so plain members suffice. A
// test therefore chooses when events arrive: pumpUntil() delivers them, while waitFor() leaves
// them pending so that the state between the network thread and the pump can be checked.
class SocketTest : public script_test::ScriptTest {
 protected:
  void SetUp() override {
    start();
    SocketManager::onConnect = [this] { ++connects; };
    SocketManager::onDisconnect = [this] { ++disconnects; };
    // The callback gets just a count; the bytes are in the Lua table recv, which the next frame
    // overwrites, so they are copied out at once.
    SocketManager::onRecv = [this](int32_t count) { frames.push_back(entries(1, count)); };
    net_test::startSocketManager(L());
  }
  // The callbacks capture this fixture but are stored class-wide, so they must be gone before the
  // fixture is.
  void TearDown() override { net_test::resetSocketManager(); }

  // recv[first..last] as bytes (entries that are not numbers become '?').
  std::string entries(int first, int last) {
    // The table stays on the Lua stack during the loop. Each round pops the value it pushed, so
    // index -1 is the table again for the next lookup, and the last pop leaves the stack as it was
    // found.
    std::string out;
    lua_getglobal(L(), "recv");
    for (int i = first; i <= last; ++i) {
      lua_rawgeti(L(), -1, i);
      out += lua_isnumber(L(), -1) ? static_cast<char>(lua_tointeger(L(), -1)) : '?';
      lua_pop(L(), 1);
    }
    lua_pop(L(), 1);
    return out;
  }

  // Runs the pump every 5 ms, as the fixed step would, until done (at most the time-out).
  bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 3s) {
    // The condition is tested before the first pump, so one that already holds returns without an
    // update(). A condition that is never true turns this into pumping for a fixed time.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      SocketManager::update();
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }
  // Waits without pumping.
  static bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = 3s) {
    // Since update() is not called, frames stay in the receive ring and a lost connection stays at
    // STEP_LOST while this waits.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(2ms);
    }
    return true;
  }
  // Several poll intervals: enough for the network thread to have seen what was sent.
  static void settle() { std::this_thread::sleep_for(80ms); }

  // Brings the link up to STEP_PUMPING. The network thread gets as far as STEP_CONNECTED by
  // itself; it takes an update() to report the connect and move on. Comparing with the earlier
  // count lets a test connect more than once. The step must be STEP_IDLE on entry, or connect()
  // raises.
  void connectTo(LoopbackPeer& peer, const std::string& host = "127.0.0.1") {
    int before = connects;
    SocketManager::connect(host, peer.port());
    ASSERT_TRUE(peer.accept());
    ASSERT_TRUE(pumpUntil([&] { return connects == before + 1; }));
    ASSERT_EQ(SocketManager::step.load(), SocketManager::STEP_PUMPING);
  }

  int connects = 0;
  int disconnects = 0;
  std::vector<std::string> frames;
};

// ---- the ring ----

TEST(SocketQueue, HoldsOneFrameLessThanItsSlotsAndRefusesBeyondItsEnds) {
  // The writer fills back() and then calls push(); the reader uses front() and then calls pop(). A
  // null pointer means full for the writer and empty for the reader. With 4 slots the ring is full
  // at three frames, here 10, 11 and 12.
  SocketManager::Queue q;
  EXPECT_EQ(q.back(), nullptr);  // before init: no slots at all
  EXPECT_THROW(q.push(), engine::HostError);
  q.init(4, 8);
  EXPECT_EQ(q.front(), nullptr);
  EXPECT_THROW(q.pop(), engine::HostError);
  for (uint8_t i = 10; i < 13; ++i) {
    ASSERT_NE(q.back(), nullptr);
    q.back()[0] = i;
    q.push();
  }
  EXPECT_EQ(q.back(), nullptr);
  EXPECT_THROW(q.push(), engine::HostError);
  EXPECT_EQ(q.size(), 3);
  for (uint8_t i = 10; i < 13; ++i) {
    EXPECT_EQ(q.front()[0], i);
    q.pop();
  }
  // Around the end of the ring: slot 0 comes again, its old bytes still in it.
  q.back()[0] = 9;
  q.push();
  // The frames 10, 11 and 12 took slots 0 to 2, so the 9 went into slot 3. This push hands over
  // slot 0 without writing it, which is why 10 is read again below.
  q.push();
  EXPECT_EQ(q.front()[0], 9);
  q.pop();
  EXPECT_EQ(q.front()[0], 10);
}

// One producer and one consumer thread: every frame arrives once, in order, with its bytes.
TEST(SocketQueue, HandsFramesBetweenTwoThreadsInOrder) {
  SocketManager::Queue q;
  // Eight slots for 20,000 frames take the ring round about 2,500 times, so both the full and the
  // empty case can come up.
  q.init(8, 64);
  constexpr uint32_t frames = 20000;
  std::thread producer([&] {
    for (uint32_t n = 0; n < frames;) {
      uint8_t* slot = q.back();
      if (!slot) {
        std::this_thread::yield();
        continue;
      }
      // The number fills the whole slot, 16 copies in 64 bytes, so a slot read before it was
      // completely written would show a differing copy.
      for (int i = 0; i < 64; i += 4) std::memcpy(slot + i, &n, 4);
      q.push();
      // Counted up only after a push; when the ring is full, the same number is tried again.
      ++n;
    }
  });
  uint32_t expected = 0;
  bool intact = true;
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (expected < frames && std::chrono::steady_clock::now() < deadline) {
    const uint8_t* slot = q.front();
    if (!slot) {
      std::this_thread::yield();
      continue;
    }
    for (int i = 0; i < 64; i += 4) {
      uint32_t v;
      std::memcpy(&v, slot + i, 4);
      intact = intact && v == expected;
    }
    q.pop();
    ++expected;
  }
  producer.join();
  EXPECT_EQ(expected, frames);
  EXPECT_TRUE(intact);
}

// ---- frame cutting ----

struct CutCase {
  // The row's name, shown in the trace of a failure.
  const char* name;
  std::vector<std::string> chunks;             // written one after another, with a pause between
  // Parallel to chunks, and a running total for the row rather than a count per chunk: {0, 0, 2}
  // means that both frames came with the third chunk.
  std::vector<size_t> framesAfter;              // frames delivered after each chunk
  std::vector<std::string> expected;            // the bodies, in order
};

TEST_F(SocketTest, CutsFramesAtTheirLastByteOnly) {
  // The length field L is the body size less 1, so a frame takes L + 3 bytes. In the last row L is
  // 5 and the frame 8 bytes: header and "12345" make 7, so nothing is cut until the "6" arrives.
  // All rows share one connection, so bytes left over from one would spoil the next.
  const CutCase cases[] = {
      {"length field 0 is a 3-byte frame", {frame("A")}, {1}, {"A"}},
      {"two frames in one read", {frame("hello") + frame("xy")}, {2}, {"hello", "xy"}},
      {"split over two reads", {frame("abcdef").substr(0, 5), frame("abcdef").substr(5)}, {0, 1}, {"abcdef"}},
      {"a header alone is never cut", {std::string("\x00\x00", 2), "z"}, {0, 1}, {"z"}},
      {"header alone whatever L says", {std::string("\x05\x00", 2), "12345", "6" + frame("k")}, {0, 0, 2}, {"123456", "k"}},
  };
  LoopbackPeer peer;
  connectTo(peer);
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.name);
    frames.clear();
    for (size_t i = 0; i < c.chunks.size(); ++i) {
      peer.write(c.chunks[i]);
      // The pause lets the network thread read this chunk by itself before the next one is
      // written.
      settle();
      pumpUntil([&] { return frames.size() >= c.framesAfter[i]; }, 1s);
      // When the expected total is already reached, pumpUntil() returns without pumping. This
      // update() would then deliver a frame that was cut too early.
      SocketManager::update();
      EXPECT_EQ(frames.size(), c.framesAfter[i]) << "after chunk " << i;
    }
    EXPECT_EQ(frames, c.expected);
  }
}

TEST_F(SocketTest, EntriesAboveTheCountKeepAnEarlierLongerFrame) {
  LoopbackPeer peer;
  connectTo(peer);
  peer.write(frame("0123456789") + frame("abc"));
  ASSERT_TRUE(pumpUntil([&] { return frames.size() == 2; }));
  EXPECT_EQ(frames[1], "abc");
  // The shorter frame overwrites entries 1 to 3, entries 4 to 10 keep "3456789" of the first, and
  // entry 11 was never set.
  EXPECT_EQ(entries(1, 11), "abc3456789?");
}

// ---- sending ----

TEST_F(SocketTest, SendWritesTheCountByteAndTheScriptsBytes) {
  LoopbackPeer peer;
  connectTo(peer);
  auto buf = SocketManager::getBufSend();
  for (size_t i = 0; i < buf->size(); ++i) (*buf)[i] = static_cast<uint8_t>(i * 7 + 1);
  // What the peer should see for a send of n bytes: the first byte is n - 2, whatever the buffer
  // holds there, and the rest comes from the buffer unchanged.
  auto wire = [&](int n) {
    std::string out(1, static_cast<char>(n - 2));
    for (int i = 1; i < n; ++i) out += static_cast<char>((*buf)[static_cast<size_t>(i)]);
    return out;
  };
  // The accepted lengths are those whose n - 2 fits one byte: 2 gives 0 and 257 gives 255.
  struct {
    int length;
    bool accepted;
  } cases[] = {{2, true}, {257, true}, {1, false}, {258, false}, {0, false}, {-5, false}};
  for (auto c : cases) {
    SCOPED_TRACE(c.length);
    if (c.accepted) {
      EXPECT_NO_THROW(SocketManager::send(c.length));
    } else {
      EXPECT_THROW(SocketManager::send(c.length), engine::HostError);
    }
    SocketManager::send(3);  // a marker behind it: nothing else may come first
    std::string expected = (c.accepted ? wire(c.length) : "") + wire(3);
    EXPECT_EQ(peer.read(expected.size()), expected);
  }
  EXPECT_EQ(static_cast<uint8_t>(wire(257)[0]), 255);
  EXPECT_EQ(peer.readFor(50ms), "");
}

TEST(SocketSend, AFullSendRingRefusesTheNextFrameAndNoSocketDropsIt) {
  // Set up by hand, because this test runs without the fixture and never calls init().
  SocketManager::qSend.init(SocketManager::SEND_SLOTS, SocketManager::SEND_BUFF_SIZE);
  SocketManager::send(10);  // no socket: dropped
  EXPECT_EQ(SocketManager::qSend.size(), 0);
  // One end of a local socket pair passes for a live connection, so send() queues its frames
  // instead of dropping them.
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  SocketManager::socket.store(pair[0]);  // no network thread: nothing drains the ring
  // 63 frames fill the ring, one less than its slots. The oldest has length 2, hence the count
  // byte 0 checked below.
  for (int i = 0; i < 63; ++i) SocketManager::send(2 + i);
  EXPECT_THROW(SocketManager::send(2), engine::HostError);
  EXPECT_EQ(SocketManager::qSend.size(), 63);
  EXPECT_EQ(SocketManager::qSend.front()[0], 0);
  // Closes the end that was handed over; the other end remains the test's to close.
  SocketManager::closeSocket();
  EXPECT_EQ(SocketManager::socket.load(), -1);
  ::close(pair[1]);
}

TEST_F(SocketTest, ASendTheKernelTakesInPiecesStillArrivesWhole) {
  LoopbackPeer peer("127.0.0.1", 2048);  // a small window: the client's sends stall
  connectTo(peer);
  // With little buffer space on both sides, the kernel cannot take the whole burst at once.
  int small = 4096;
  ::setsockopt(SocketManager::socket.load(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  auto buf = SocketManager::getBufSend();
  std::string expected;
  // 63 frames are as many as the ring holds, so none is refused even if nothing drains. At 257
  // bytes apiece they make 16,191 bytes. The buffer is refilled right after each send(), so the
  // queued frames must hold copies, and the pattern shifts with f so that a lost or repeated frame
  // shows.
  for (int f = 0; f < 63; ++f) {
    for (int i = 1; i < 257; ++i) (*buf)[static_cast<size_t>(i)] = static_cast<uint8_t>(f + i);
    SocketManager::send(257);
    expected += static_cast<char>(255);
    expected.append(reinterpret_cast<const char*>(buf->data() + 1), 256);
  }
  std::this_thread::sleep_for(200ms);  // the network thread is stuck in a partial write now
  EXPECT_EQ(peer.read(expected.size(), 5s), expected);
  EXPECT_EQ(SocketManager::step.load(), SocketManager::STEP_PUMPING);
}

// ---- the rings' and the buffer's limits ----

TEST_F(SocketTest, A128thWaitingFrameDropsTheConnectionAndThe127AreStillPumped) {
  LoopbackPeer peer;
  connectTo(peer);
  std::string all;
  for (int i = 0; i < 128; ++i) all += frame("f" + std::to_string(i));
  peer.write(all);
  // Waiting without a pump is essential here: an update() would empty slots and the 128th frame
  // might fit.
  ASSERT_TRUE(waitFor([] { return SocketManager::step.load() == SocketManager::STEP_LOST; }));
  EXPECT_TRUE(peer.waitClosed());
  EXPECT_EQ(SocketManager::qRecv.size(), 127);
  // A single update() hands over the 127 waiting frames, reports the disconnect and returns the
  // step to idle.
  SocketManager::update();
  ASSERT_EQ(frames.size(), 127u);
  EXPECT_EQ(frames.front(), "f0");
  EXPECT_EQ(frames.back(), "f126");
  EXPECT_EQ(disconnects, 1);
  EXPECT_EQ(SocketManager::step.load(), SocketManager::STEP_IDLE);
}

TEST_F(SocketTest, AReadThatFillsTheReassemblyBufferDropsTheConnectionBeforeCutting) {
  LoopbackPeer peer;
  connectTo(peer);
  int big = 1 << 20;  // room for the whole burst, so that one read takes all of it
  ::setsockopt(SocketManager::socket.load(), SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
  std::string all;
  // A body of 32,766 bytes and its 2-byte header make 32,768, so four frames come to 131,072. Any
  // one of them would fit a slot, so the empty receive ring shows that the drop came before
  // cutting.
  for (int i = 0; i < 4; ++i) all += frame(std::string(32766, static_cast<char>('a' + i)));
  ASSERT_EQ(all.size(), 131072u);
  peer.write(all);
  ASSERT_TRUE(waitFor([] { return SocketManager::step.load() == SocketManager::STEP_LOST; }));
  EXPECT_EQ(SocketManager::qRecv.size(), 0);
  SocketManager::update();
  EXPECT_TRUE(frames.empty());
  EXPECT_EQ(disconnects, 1);
}

// A frame that no receive slot can hold is a protocol failure of this connection only: the
// network thread lives on and the scripts can reconnect.
TEST_F(SocketTest, AFrameLongerThanASlotDropsTheConnectionAndAReconnectWorks) {
  LoopbackPeer peer;
  connectTo(peer);
  // The bytes FE 7F are 0x7FFE in little-endian order. The header and one more byte are enough for
  // the drop; the rest of the frame is never sent.
  peer.write(std::string("\xfe\x7f!", 3));  // L = 32766: a 32769-byte frame
  ASSERT_TRUE(pumpUntil([&] { return disconnects == 1; }));
  EXPECT_TRUE(log_.contains("SocketManager frame too long for a receive slot: length field 32766"));
  EXPECT_EQ(SocketManager::step.load(), SocketManager::STEP_IDLE);
  // The peer still listens, so the same one can accept the second connection.
  connectTo(peer);
  peer.write(frame("again"));
  ASSERT_TRUE(pumpUntil([&] { return frames.size() == 1; }));
  EXPECT_EQ(frames[0], "again");
}

TEST_F(SocketTest, TheLargestFrameThatFitsASlotIsDelivered) {
  LoopbackPeer peer;
  connectTo(peer);
  // L is 32,765 here and the frame 32,768 bytes, one less than the length refused in the test
  // above. The different last byte shows that the end of the body arrives too.
  std::string body(32766, 'q');
  body.back() = 'e';
  peer.write(frame(body));
  ASSERT_TRUE(pumpUntil([&] { return frames.size() == 1; }));
  EXPECT_EQ(frames[0], body);
}

// ---- connection events ----

TEST_F(SocketTest, CloseReportsNoDisconnectAndClosesTheSocketSoon) {
  LoopbackPeer peer;
  connectTo(peer);
  SocketManager::close();
  // The step is idle as soon as close() returns, while the socket itself may be closed a little
  // later, so the peer gets up to 500 ms to notice.
  EXPECT_EQ(SocketManager::step.load(), SocketManager::STEP_IDLE);
  EXPECT_TRUE(peer.waitClosed(500ms));
  // Pumps for the full 100 ms to give a late disconnect report the chance to appear.
  pumpUntil([] { return false; }, 100ms);
  EXPECT_EQ(disconnects, 0);
}

TEST_F(SocketTest, APeerThatClosesIsReportedOnTheNextStep) {
  LoopbackPeer peer;
  connectTo(peer);
  peer.closeClient();
  // Waiting without a pump shows the two halves apart: the network thread notices and logs the
  // loss, but onDisconnect is not called until update().
  ASSERT_TRUE(waitFor([] { return SocketManager::step.load() == SocketManager::STEP_LOST; }));
  EXPECT_TRUE(log_.contains("!socket.Connected"));
  EXPECT_EQ(disconnects, 0);
  SocketManager::update();
  EXPECT_EQ(disconnects, 1);
  EXPECT_EQ(SocketManager::step.load(), SocketManager::STEP_IDLE);
}

TEST_F(SocketTest, ConnectOutsideState0RaisesYetClosesTheOldSocket) {
  for (int32_t state : {SocketManager::STEP_CONNECTED, SocketManager::STEP_PUMPING, SocketManager::STEP_LOST}) {
    SCOPED_TRACE(state);
    LoopbackPeer peer;
    SocketManager::connect("127.0.0.1", peer.port());
    ASSERT_TRUE(peer.accept());
    // No pump yet, so that STEP_CONNECTED can be seen; one update() then leads to STEP_PUMPING,
    // and a close by the peer to STEP_LOST.
    ASSERT_TRUE(waitFor([] { return SocketManager::step.load() == SocketManager::STEP_CONNECTED; }));
    if (state == SocketManager::STEP_PUMPING) SocketManager::update();
    if (state == SocketManager::STEP_LOST) {
      peer.closeClient();
      ASSERT_TRUE(waitFor([] { return SocketManager::step.load() == SocketManager::STEP_LOST; }));
    }
    ASSERT_EQ(SocketManager::step.load(), state);
    // The call raises but still has effects: the pending address is cleared and an open connection
    // is taken down.
    EXPECT_THROW(SocketManager::connect("127.0.0.1", peer.port()), engine::HostError);
    EXPECT_EQ(SocketManager::ip.load(), nullptr);
    // From the two live states the step returns to idle without an update(). A connection already
    // lost stays at STEP_LOST until the pump reports it.
    if (state != SocketManager::STEP_LOST) {
      EXPECT_TRUE(peer.waitClosed(500ms));
      EXPECT_TRUE(waitFor([] { return SocketManager::socket.load() < 0 && SocketManager::step.load() == SocketManager::STEP_IDLE; }));
    }
    // Gets the step back to idle, as the next round's connect() would raise otherwise.
    pumpUntil([] { return SocketManager::step.load() == SocketManager::STEP_IDLE; });
  }
}

TEST_F(SocketTest, ARefusedPortLogsTheFailureAndReportsADisconnect) {
  int port = LoopbackPeer::unusedPort();
  SocketManager::connect("127.0.0.1", port);
  // A connect that fails is reported through onDisconnect, although onConnect was never called for
  // it.
  ASSERT_TRUE(pumpUntil([&] { return disconnects == 1; }));
  EXPECT_TRUE(log_.contains("SocketManager connect begin 127.0.0.1 " + std::to_string(port)));
  EXPECT_TRUE(log_.contains("SocketManager connect fail 127.0.0.1 " + std::to_string(port)));
  EXPECT_EQ(connects, 0);
  EXPECT_EQ(SocketManager::socket.load(), -1);
}

TEST_F(SocketTest, FramesOfAnEarlierConnectionAreDiscardedWhenTheNextComesUp) {
  LoopbackPeer first;
  connectTo(first);
  first.write(frame("old1") + frame("old2"));
  // Both old frames are left in the receive ring on purpose, since nothing has pumped them.
  ASSERT_TRUE(waitFor([] { return SocketManager::qRecv.size() == 2; }));
  SocketManager::close();
  LoopbackPeer second;
  SocketManager::connect("127.0.0.1", second.port());
  ASSERT_TRUE(second.accept());
  // Sent before any pump, so the new frame may already be queued when update() first runs;
  // discarding the old ones must not take it along.
  second.write(frame("new"));
  ASSERT_TRUE(waitFor([] { return SocketManager::step.load() == SocketManager::STEP_CONNECTED; }));
  ASSERT_TRUE(pumpUntil([&] { return frames.size() == 1; }));
  EXPECT_EQ(frames, std::vector<std::string>{"new"});
  EXPECT_EQ(connects, 2);
}

TEST_F(SocketTest, DestroyStopsTheThreadAndASecondCallDoesNothingMore) {
  LoopbackPeer peer;
  connectTo(peer);
  SocketManager::destroy();
  EXPECT_EQ(SocketManager::thread.load(), nullptr);
  EXPECT_EQ(SocketManager::socket.load(), -1);
  EXPECT_TRUE(peer.waitClosed(500ms));
  // The repeated destroy() and an update() afterwards must be harmless: neither reports a
  // disconnect.
  SocketManager::destroy();
  SocketManager::update();
  EXPECT_EQ(disconnects, 0);
  SocketManager::init();  // a later start works again
  connectTo(peer);
}

// The thread starts with the first connect; a connect asked before init is made once init runs.
TEST_F(SocketTest, TheThreadStartsWithTheFirstConnectEvenOneAskedBeforeInit) {
  // After init() the thread object exists but is empty, so the pointer alone does not tell whether
  // a thread runs; joinable() does.
  ASSERT_NE(SocketManager::thread.load(), nullptr);
  EXPECT_FALSE(SocketManager::thread.load()->joinable()) << "init alone starts no thread";
  LoopbackPeer peer;
  connectTo(peer);
  EXPECT_TRUE(SocketManager::thread.load()->joinable());

  SocketManager::destroy();
  // connect() raises in any step but idle, and here it comes before the init() that follows, so
  // the step is set by hand.
  SocketManager::step.store(SocketManager::STEP_IDLE);
  LoopbackPeer early;
  SocketManager::connect("127.0.0.1", early.port());
  // The request is merely kept for now; init() has to pick it up and start the thread for it.
  EXPECT_EQ(SocketManager::thread.load(), nullptr);
  SocketManager::init();
  ASSERT_TRUE(early.accept());
  ASSERT_TRUE(pumpUntil([&] { return connects == 2; }));
  early.write(frame("hi"));
  ASSERT_TRUE(pumpUntil([&] { return frames.size() == 1; }));
  EXPECT_EQ(frames, std::vector<std::string>{"hi"});
}

// Context switches of the network thread (found by its name) so far; -1 when it is not there.
long networkThreadSwitches() {
  // Linux lists the threads of a process here, one directory each, with the name in comm and the
  // counters in status.
  std::filesystem::path tasks = "/proc/self/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (!std::getline(comm, name) || name != "lh-network") continue;
    std::ifstream status(task.path() / "status");
    long total = 0;
    // Two lines match, the voluntary and the nonvoluntary switches, and their sum is returned. A
    // thread that wakes up and sleeps again adds to it.
    for (std::string line; std::getline(status, line);)
      if (line.find("ctxt_switches:") != std::string::npos) total += std::stol(line.substr(line.find(':') + 1));
    return total;
  }
  return -1;
}

// An idle link must not cost wake-ups: the thread sleeps until the socket or the main thread has
// work, and then a frame goes out and one comes in as before.
TEST_F(SocketTest, AnIdleLinkSleepsAndStillCarriesFramesBothWays) {
  LoopbackPeer peer;
  connectTo(peer);
  // Lets the work of connecting die down, so that its switches are not counted as idle ones.
  settle();
  const long before = networkThreadSwitches();
  ASSERT_GE(before, 0) << "no network thread named lh-network";
  std::this_thread::sleep_for(600ms);  // some 40 turns of a 15 ms timer
  // A thread polling every 15 ms would add about 40; the allowance of 2 leaves room for a stray
  // wake-up.
  EXPECT_LE(networkThreadSwitches() - before, 2);

  // Byte 0 is a placeholder that send() replaces with 6 - 2 = 4. Sending must also wake the
  // sleeping thread, or the read below would time out.
  std::memcpy(SocketManager::bufSend->data(), "\0\0ping", 6);
  SocketManager::send(6);
  EXPECT_EQ(peer.read(6), std::string("\x04\0ping", 6));
  peer.write(frame("pong"));
  ASSERT_TRUE(pumpUntil([&] { return frames.size() == 1; }));
  EXPECT_EQ(frames[0], "pong");
  SocketManager::close();
  EXPECT_TRUE(peer.waitClosed(500ms));
}

TEST_F(SocketTest, ASecondInitStartsNoSecondLoop) {
  std::thread* first = SocketManager::thread.load();
  SocketManager::init();
  EXPECT_EQ(SocketManager::thread.load(), first);
  EXPECT_TRUE(log_.contains("SocketManager init: the network thread is already running"));
  // Had the loop not refused, this call would keep the main thread inside it.
  SocketManager::threadRun();  // from the main thread while the loop runs: refused at once
  EXPECT_TRUE(log_.contains("SocketManager threadRun: the network loop is already running"));
}

TEST_F(SocketTest, CallbackErrorsAreLoggedAndThePumpGoesOn) {
  LoopbackPeer peer;
  connectTo(peer);
  int calls = 0;
  SocketManager::onRecv = [&](int32_t) {
    // The first frame's callback fails; reaching two calls shows that the second frame was still
    // delivered.
    if (++calls == 1) throw engine::HostError("boom");
  };
  peer.write(frame("a") + frame("b"));
  ASSERT_TRUE(pumpUntil([&] { return calls == 2; }));
  EXPECT_TRUE(log_.contains("SocketManager onRecv: boom"));
  // Without a callback the pump logs a message, yet it still writes the frame into recv, as the
  // last check shows.
  SocketManager::onRecv = {};
  peer.write(frame("c"));
  EXPECT_TRUE(pumpUntil([&] { return log_.contains("SocketManager onRecv is not set"); }));
  EXPECT_EQ(entries(1, 1), "c");
}

// ---- the address-family probe ----

int socketFamily() {
  // Stays 0 when the query fails, for instance with no socket open, and so matches neither AF_INET
  // nor AF_INET6.
  int family = 0;
  socklen_t len = sizeof family;
  ::getsockopt(SocketManager::socket.load(), SOL_SOCKET, SO_DOMAIN, &family, &len);
  return family;
}

TEST_F(SocketTest, AProbeAnsweringIPv6GivesADualStackSocket) {
  // The fixture has already started with its own probe host, so the connection is stopped before
  // the host is changed and then started again.
  SocketManager::destroy();
  SocketManager::setProbeHost("::1");
  SocketManager::init();
  // The socket is IPv6 for both servers; being dual-stack, it reaches the IPv4 address as well.
  for (const char* server : {"127.0.0.1", "::1"}) {
    SCOPED_TRACE(server);
    LoopbackPeer peer(server);
    connectTo(peer, server);
    EXPECT_EQ(socketFamily(), AF_INET6);
    peer.write(frame("v6"));
    ASSERT_TRUE(pumpUntil([&] { return !frames.empty(); }));
    EXPECT_EQ(frames.back(), "v6");
    SocketManager::close();
    EXPECT_TRUE(peer.waitClosed(500ms));
  }
  EXPECT_TRUE(log_.contains("AddressFamily.InterNetworkV6"));
}

TEST_F(SocketTest, AProbeThatDoesNotResolveFallsBackToIPv4) {
  SocketManager::destroy();
  // A label longer than 63 characters fails inside the resolver, before any query is sent.
  SocketManager::setProbeHost(std::string(70, 'x') + ".test");
  SocketManager::init();
  LoopbackPeer peer;
  // Connects by name, so the IPv4 fallback has to resolve the server's host too.
  connectTo(peer, "localhost");
  EXPECT_EQ(socketFamily(), AF_INET);
  // The expected message starts with "AddressFamily.InterNetwork", which is 26 characters, and
  // goes on after it. The length test rules out the bare prefix and the last comparison the
  // message of a successful IPv6 probe.
  bool logged = false;
  for (const std::string& m : log_.at(engine::LogLevel::Info))
    if (m.rfind("AddressFamily.InterNetwork", 0) == 0 && m.size() > 26 && m != "AddressFamily.InterNetworkV6") logged = true;
  EXPECT_TRUE(logged);
  EXPECT_TRUE(log_.contains("SocketManager connect success localhost " + std::to_string(peer.port())));
}

}  // namespace
