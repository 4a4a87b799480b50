// SocketManager: the one TCP connection to the game server. A network thread (started by the first
// connect after init) connects, cuts the received byte stream into length-prefixed frames and writes
// the frames the scripts queue; the pump on the main thread (`update`, every fixed step) hands frames
// to the receive table and reports connection events to the scripts' callbacks.
//
// Threads: frames cross in two single-producer, single-consumer rings of preallocated slots (`qSend`
// filled by `send` on the main thread, emptied by the network thread; `qRecv` the other way round).
// Each producer fills its slot and then publishes the back index with a release store; each consumer
// loads it with acquire. `step` is the state word both threads store. `ip`, `port`, `isClosing` and
// `thread` are written on the main thread and read by the network thread (`port` before `ip`).
// `bufRecv`/`bufRecvLen` belong to the network thread; `recvTable` and the callbacks to the main one.
// The network thread sleeps in poll on its socket and a wake-up descriptor that connect, close, send
// and destroy signal after they stored what they ask for; it does a turn only when there is work.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/Bytes.h"
#include "platform/script/CallbackTypes.h"
#include "platform/script/Ref.h"

class SocketManager {
 public:
  // Script callbacks: connect / disconnect take nothing, receive takes the frame's count.
  using ConnectCallback = script::Action;
  using RecvCallback = script::ActionInt;

  // A ring of preallocated slots; one slot always stays empty. Slots are not cleared between uses.
  class Queue {
   public:
    std::atomic<int32_t> qb{0};  // the slot the producer fills next
    std::atomic<int32_t> qf{0};  // the slot the consumer reads next
    // The bufLen slots of subLen bytes, back to back in one block: its pages are touched only
    // when a frame first lands in them, so a ring that is never used costs no memory.
    std::unique_ptr<uint8_t[]> buf;
    int32_t bufLen = 0;
    int32_t subLen = 0;

    void init(int32_t bufLen, int32_t subLen);
    uint8_t* slot(int32_t index) const { return buf.get() + static_cast<size_t>(index) * static_cast<size_t>(subLen); }
    // Producer side: the slot at qb, or null when the ring is full.
    uint8_t* back();
    void push();
    // Consumer side: the slot at qf, or null when the ring is empty.
    uint8_t* front();
    void pop();
    // Number of frames waiting (either side; a snapshot).
    int32_t size() const;
  };

  // Values of `step`.
  static constexpr int32_t STEP_IDLE = 0;       // no connection event pending: idle, connecting or closed
  static constexpr int32_t STEP_CONNECTED = 1;  // connection up, not yet reported by the pump
  static constexpr int32_t STEP_PUMPING = 2;    // connection up and reported; frames are pumped
  static constexpr int32_t STEP_LOST = 3;       // connection failed or lost, not yet reported

  static constexpr int32_t SEND_SLOTS = 64;
  static constexpr int32_t RECV_SLOTS = 128;
  static constexpr int32_t RECV_BUFF_SIZE = 131072;
  static constexpr int32_t RECV_SLOT_SIZE = 32768;
  static constexpr int32_t SEND_BUFF_SIZE = 1024;
  // The slices in which a send the kernel cannot take yet, or a connect under way, waits while it
  // watches for destroy. The loop itself has no timer: it sleeps until there is work.
  static constexpr int POLL_MS = 15;

  static Queue qSend;
  static Queue qRecv;
  // The receive buffers are made by the network thread with the first connection.
  static engine::Bytes bufRecv;   // reassembly buffer, always starting at offset 0
  static int32_t bufRecvLen;
  static engine::Bytes bufRecv2;  // only its length counts: the size of a receive slot
  static engine::Bytes bufSend;   // the scripts' frame-building buffer
  static ConnectCallback onConnect;
  static ConnectCallback onDisconnect;
  static RecvCallback onRecv;
  static std::atomic<int> socket;  // file descriptor, -1 = none
  static std::atomic<int32_t> step;
  static std::atomic<std::string*> ip;  // pending target; the network thread takes it
  static std::atomic<int32_t> port;
  static std::atomic<std::thread*> thread;
  static std::atomic<bool> isClosing;
  static script::TableRef recvTable;

  // Name resolved to tell an IPv6-only network apart ("localhost" by default). Set it before init.
  static void setProbeHost(const std::string& host);
  static const std::string& probeHost();

  static void init();
  static void setup(const script::TableRef& recv);
  static void connect(const std::string& ipT, int32_t portT);
  static void close();
  static void destroy();
  static engine::Bytes getBufSend();
  static void send(int32_t bufSendLen);
  static void update();
  static void threadRun();
  static void closeSocket();

  // The class's assertion failure: raises an index-out-of-range error in the calling thread.
  [[noreturn]] static void assertFailure();

 private:
  static void pumpFrames();
  static void openSocket();
  static bool receiveAndCut();
  static void sendQueued();
  static void fail();
};
