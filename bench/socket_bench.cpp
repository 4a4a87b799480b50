// The server connection through the real runtime and the script surface, fed by a loopback server.
// 1. The pump (`SocketManager::update`) delivering batches of 100-byte frames into the receive table
//    and a counting script `onRecv`, against a bare loop of the same raw integer stores into the same
//    table and one lua_pcall per frame of the same function, reading the same ring slots (ratio of
//    median times per frame; the network thread fills the ring outside the timed part).
// 2. A server streaming 100 frames of 100 bytes every 20 ms for 10 s into a real engine frame loop
//    whose fixed step (0.02 s) pumps as the boot does: frames delivered, order, disconnects.
// 3. The same stream's latency from the server's send to `onRecv` (steady-clock stamp in the body).
#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Ratio.h"
#include "boot/LuaFileUtils.h"
#include "boot/ScriptSurface.h"
#include "net/LoopbackPeer.h"
#include "net/SocketManager.h"
#include "platform/engine/Component.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/script/Runtime.h"
#include "support/TestSupport.h"

namespace {

using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;
using net_test::LoopbackPeer;

constexpr int BODY = 100;       // bytes per frame body (the count onRecv gets)
constexpr int BATCH = 100;      // frames per pump in the ratio pair; the ring holds 127
constexpr int BATCHES = 30;     // pumps per repetition

// The clock the server stamps with and onRecv reads: one per process.
const clock_type::time_point epoch = clock_type::now();
int64_t micros() { return std::chrono::duration_cast<std::chrono::microseconds>(clock_type::now() - epoch).count(); }

// Body: sequence number (4 bytes), send time in microseconds (6 bytes), filler; little-endian.
std::string body(uint32_t seq, int64_t sentUs) {
  std::string b(BODY, '\0');
  for (int i = 0; i < 4; ++i) b[i] = static_cast<char>(seq >> (8 * i));
  for (int i = 0; i < 6; ++i) b[4 + i] = static_cast<char>(static_cast<uint64_t>(sentUs) >> (8 * i));
  for (int i = 10; i < BODY; ++i) b[i] = static_cast<char>(i * 7 + seq);
  return b;
}

std::string frames(uint32_t firstSeq, int n, int64_t sentUs) {
  std::string out;
  for (int i = 0; i < n; ++i) out += net_test::frame(body(firstSeq + static_cast<uint32_t>(i), sentUs));
  return out;
}

const char* scriptSetup = R"(
recv = {}
count = 0
function countFrame(n) count = count + 1 end
SocketManager.setup(recv)
SocketManager.onRecv = countFrame
)";

// The stream's callbacks decode the body and hand it to the native recorder.
const char* streamSetup = R"(
SocketManager.onRecv = function(n)
  local seq = recv[1] + recv[2] * 256 + recv[3] * 65536 + recv[4] * 16777216
  local sent = 0
  for i = 10, 5, -1 do sent = sent * 256 + recv[i] end
  benchArrived(seq, sent, n)
end
SocketManager.onDisconnect = function() benchDisconnected() end
)";

// The engine, the runtime with every binding scripts reach, the network thread, and the ratio
// pair's server with its connection.
struct World {
  testing_support::TempDir dir;
  engine::Engine engine{{.dataPath = "/bench.apk", .persistentDataPath = dir.str(), .fixedStep = 0.02}};
  std::shared_ptr<LuaFileUtils> loader = LuaFileUtils::New();
  script::Runtime runtime{*loader, {.openLuaSocket = false}};
  LoopbackPeer pumpPeer;
  std::string batch = frames(0, BATCH, 0);
  int tableRef = 0, functionRef = 0;
  int64_t framesFed = 0;

  World() {
    registerScriptSurface(runtime.state());
    SocketManager::setProbeHost("127.0.0.1");
    SocketManager::init();
    runtime.runString(scriptSetup);
    lua_State* L = runtime.state();
    lua_getglobal(L, "recv");
    tableRef = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_getglobal(L, "countFrame");
    functionRef = luaL_ref(L, LUA_REGISTRYINDEX);
    if (!connect(pumpPeer)) throw std::runtime_error("socket bench: no connection to the loopback server");
  }
  ~World() { SocketManager::destroy(); }

  // A new connection to peer through the script surface, pumped until it is up.
  bool connect(LoopbackPeer& peer) {
    SocketManager::close();
    runtime.runString("SocketManager.connect('127.0.0.1', " + std::to_string(peer.port()) + ")");
    if (!peer.accept(3s)) return false;
    auto deadline = clock_type::now() + 3s;
    while (SocketManager::step.load() != SocketManager::STEP_PUMPING) {
      if (clock_type::now() > deadline) return false;
      SocketManager::update();
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }

  // The server sends one batch; returns once the network thread queued all of it.
  bool feed() {
    pumpPeer.write(batch);
    auto deadline = clock_type::now() + 2s;
    while (SocketManager::qRecv.size() < BATCH) {
      if (clock_type::now() > deadline || SocketManager::step.load() != SocketManager::STEP_PUMPING) return false;
      std::this_thread::sleep_for(200us);
    }
    framesFed += BATCH;
    return true;
  }
};

World* world = nullptr;

double seconds(clock_type::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_Pump(benchmark::State& state) {
  for (auto _ : state) {
    if (!world->feed()) return state.SkipWithError("the loopback server's batch did not arrive");
    auto t0 = clock_type::now();
    SocketManager::update();
    state.SetIterationTime(seconds(clock_type::now() - t0) / BATCH);
  }
}

// The same stores and calls without the pump; the ring is emptied after the timed part.
void BM_BareLoop(benchmark::State& state) {
  lua_State* L = world->runtime.state();
  SocketManager::Queue& q = SocketManager::qRecv;
  for (auto _ : state) {
    if (!world->feed()) return state.SkipWithError("the loopback server's batch did not arrive");
    const int top = lua_gettop(L);
    const int first = q.qf.load(std::memory_order_acquire);
    auto t0 = clock_type::now();
    for (int f = 0; f < BATCH; ++f) {
      const uint8_t* slot = q.slot((first + f) % q.bufLen);
      const int count = (slot[0] | (slot[1] << 8)) + 1;
      lua_rawgeti(L, LUA_REGISTRYINDEX, world->tableRef);
      for (int i = 0; i < count; ++i) {
        lua_pushinteger(L, slot[2 + i]);
        lua_rawseti(L, -2, 1 + i);
      }
      lua_settop(L, top);
      lua_rawgeti(L, LUA_REGISTRYINDEX, world->functionRef);
      lua_pushinteger(L, count);
      if (lua_pcall(L, 1, 0, 0) != 0) lua_settop(L, top);
    }
    state.SetIterationTime(seconds(clock_type::now() - t0) / BATCH);
    for (int f = 0; f < BATCH; ++f) q.pop();
  }
}

BENCHMARK(BM_Pump)->UseManualTime()->Iterations(BATCHES)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_BareLoop)->UseManualTime()->Iterations(BATCHES)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kNanosecond);

// ---- the stream ----

constexpr int STREAM_BURSTS = 500;  // 10 s at one burst every 20 ms
constexpr int STREAM_FRAMES = 100;
constexpr auto STREAM_PERIOD = 20ms;

struct StreamRecord {
  int64_t arrived = 0;
  int64_t outOfOrder = 0;
  int64_t wrongCount = 0;
  uint32_t nextSeq = 0;
  int disconnects = 0;
  int64_t firstDisconnectUs = -1;
  std::vector<int64_t> latencyUs;
};
StreamRecord* record = nullptr;

int l_arrived(lua_State* L) {
  const int64_t now = micros();
  const auto seq = static_cast<uint32_t>(luaL_checknumber(L, 1));
  const auto sent = static_cast<int64_t>(luaL_checknumber(L, 2));
  if (seq != record->nextSeq) ++record->outOfOrder;
  if (luaL_checkinteger(L, 3) != BODY) ++record->wrongCount;
  record->nextSeq = seq + 1;
  ++record->arrived;
  record->latencyUs.push_back(now - sent);
  return 0;
}

int l_disconnected(lua_State*) {
  if (record->disconnects++ == 0) record->firstDisconnectUs = micros();
  return 0;
}

// The boot's fixed-step pump, with the times of the steps and the most frames one step found.
class Pump : public engine::Component {
 public:
  std::vector<int64_t> stepsUs;
  int32_t mostWaiting = 0;
  void fixedUpdate() override {
    stepsUs.push_back(micros());
    mostWaiting = std::max(mostWaiting, SocketManager::qRecv.size());
    SocketManager::update();
  }
};

double percentile(std::vector<int64_t> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t at = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
  return static_cast<double>(v[at]) / 1000.0;
}

void stream(double fps) {
  StreamRecord rec;
  rec.latencyUs.reserve(STREAM_BURSTS * STREAM_FRAMES);
  record = &rec;
  LoopbackPeer peer;
  if (!world->connect(peer)) {
    std::printf("stream at %.0f fps: no connection to the loopback server\n", fps);
    return;
  }
  auto& pump = world->engine.createObject("SocketPump").addComponent<Pump>();

  std::atomic<bool> serverDone{false};
  int burstsSent = 0;
  std::string writeError;
  std::thread server([&] {
    auto next = clock_type::now();
    try {
      for (int k = 0; k < STREAM_BURSTS; ++k, next += STREAM_PERIOD) {
        std::this_thread::sleep_until(next);
        peer.write(frames(static_cast<uint32_t>(k * STREAM_FRAMES), STREAM_FRAMES, micros()));
        ++burstsSent;
      }
    } catch (const std::exception& e) {
      writeError = e.what();
    }
    serverDone.store(true);
  });

  // The frame loop as the player paces it; after the last burst, at most 1 s more to drain.
  const int64_t total = int64_t{STREAM_BURSTS} * STREAM_FRAMES;
  const auto frameTime = std::chrono::duration_cast<clock_type::duration>(std::chrono::duration<double>(1.0 / fps));
  auto next = clock_type::now();
  clock_type::time_point drainEnd = clock_type::time_point::max();
  while (clock_type::now() < drainEnd && rec.arrived < total) {
    world->engine.runFrame();
    if (serverDone.load() && drainEnd == clock_type::time_point::max()) drainEnd = clock_type::now() + 1s;
    next += frameTime;
    if (next > clock_type::now()) std::this_thread::sleep_until(next);
    else next = clock_type::now();
  }
  server.join();
  const std::vector<int64_t> steps = std::move(pump.stepsUs);
  const int32_t mostWaiting = pump.mostWaiting;
  world->engine.destroy(pump.sceneObject());
  world->engine.runFrame();

  int64_t longestGapUs = 0;
  for (size_t i = 1; i < steps.size(); ++i) longestGapUs = std::max(longestGapUs, steps[i] - steps[i - 1]);
  const bool inOrder = rec.outOfOrder == 0 && rec.wrongCount == 0;
  std::printf("stream, frame loop %.0f fps, fixed step 0.02 s: %lld of %lld frames reached onRecv (%d of %d bursts sent%s%s), "
              "all %lld arrived: %s, those in order: %s (out of order %lld, wrong count %lld), disconnects: %d",
              fps, static_cast<long long>(rec.arrived), static_cast<long long>(total), burstsSent, STREAM_BURSTS,
              writeError.empty() ? "" : "; server write failed: ", writeError.c_str(), static_cast<long long>(total),
              rec.arrived == total ? "yes" : "no", inOrder ? "yes" : "no", static_cast<long long>(rec.outOfOrder),
              static_cast<long long>(rec.wrongCount), rec.disconnects);
  if (rec.firstDisconnectUs >= 0)
    std::printf(" (first after %.2f s of the stream)", static_cast<double>(rec.firstDisconnectUs - steps.front()) / 1e6);
  std::printf("\n  fixed steps: %zu, longest gap between two: %.1f ms, most frames waiting at a step: %d of %d\n",
              steps.size(), static_cast<double>(longestGapUs) / 1000.0, mostWaiting, SocketManager::RECV_SLOTS - 1);
  std::printf("  latency send -> onRecv: median %.1f ms, p99 %.1f ms, max %.1f ms (goal: median <= 35 ms)\n",
              percentile(rec.latencyUs, 0.5), percentile(rec.latencyUs, 0.99), percentile(rec.latencyUs, 1.0));
  record = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  // Protocol failures the connection logs at error level are shown as they happen.
  int token = engine::Log::subscribe([](engine::LogLevel level, std::string_view message, std::string_view) {
    if (level != engine::LogLevel::Info || message.starts_with("!socket"))
      std::fprintf(stderr, "log: %.*s\n", static_cast<int>(message.size()), message.data());
  });
  World w;
  world = &w;
  lua_register(w.runtime.state(), "benchArrived", &l_arrived);
  lua_register(w.runtime.state(), "benchDisconnected", &l_disconnected);

  bench::runWithRatios(argc, argv, {{"BM_Pump", "BM_BareLoop"}});
  lua_getglobal(w.runtime.state(), "count");
  std::printf("frames counted by the script: %.0f of %lld fed\n", lua_tonumber(w.runtime.state(), -1),
              static_cast<long long>(w.framesFed));
  lua_pop(w.runtime.state(), 1);

  w.runtime.runString(streamSetup);
  for (double fps : {50.0, 60.0}) stream(fps);
  world = nullptr;
  engine::Log::unsubscribe(token);
  return 0;
}
