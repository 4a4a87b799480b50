// YmCustomMessage Write + getBytes + Read of 100,000 records, from Lua through the binder, against a
// Base64 round trip of the same record bytes from Lua through LuaSocket's MIME core (a plain C loop);
// and the same pair natively: the record's calls against a plain-loop Base64 encode and decode.
#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <memory>
#include <string>
#include <vector>

#include "Ratio.h"
#include "boot/LuaFileUtils.h"
#include "boot/ScriptSurface.h"
#include "extras/YmCustomMessage.h"
#include "platform/script/Runtime.h"

namespace {

// Keeps two fixtures that the benchmarks draw on: a Lua VM whose setup script leaves two global
// functions, and a vector of native records filled with the same field patterns. One iteration
// walks all the records once, so a reported time covers 100,000 round trips, not one. main builds
// both fixtures before any benchmark runs, so the cost of filling them stays out of the timed
// loops.
constexpr int kRecords = 100'000;

// Runs once, with the record count as its `...`; the two global functions keep the filled tables
// as upvalues. The extra parentheses around b64's call cut its two results to the first, so unb64
// gets one argument.
const char kSetup[] = R"(
  local mime = require('mime.core')
  local b64, unb64 = mime.b64, mime.unb64
  local N = ...
  local records, readers, bytes = {}, {}, {}
  for i = 1, N do
    local m = YmCustomMessage.New()
    m.chatChannel, m.vipLv = i % 4, i % 10
    m.accountId, m.sendName = 'account-' .. i, 'player' .. i
    m.guildName, m.teamId = 'guild' .. (i % 50), 'team' .. (i % 7)
    m:Write()
    records[i], readers[i], bytes[i] = m, YmCustomMessage.New(), m:getBytes():ToString()
  end
  function recordRoundTrips()
    for i = 1, N do
      local m = records[i]
      local text = m:Write()
      m:getBytes()
      readers[i]:Read(text)
    end
  end
  function base64RoundTrips()
    for i = 1, N do unb64((b64(bytes[i]))) end
  end
)";

struct Vm {
  // Declared before runtime, which is built from it and must be destroyed first.
  std::shared_ptr<LuaFileUtils> loader = LuaFileUtils::New();
  script::Runtime runtime{*loader};
  Vm() {
    registerScriptSurface(runtime.state());
    lua_State* L = runtime.state();
    if (luaL_loadstring(L, kSetup) != 0) throw std::runtime_error(lua_tostring(L, -1));
    lua_pushnumber(L, kRecords);
    if (lua_pcall(L, 1, 0, 0) != 0) throw std::runtime_error(lua_tostring(L, -1));
  }
  void call(const char* fn) {
    lua_State* L = runtime.state();
    lua_getglobal(L, fn);
    if (lua_pcall(L, 0, 0, 0) != 0) throw std::runtime_error(lua_tostring(L, -1));
  }
};

Vm& vm() {
  static Vm v;
  return v;
}

void YmRecordLua(benchmark::State& state) {
  for (auto _ : state) vm().call("recordRoundTrips");
}
void Base64Lua(benchmark::State& state) {
  for (auto _ : state) vm().call("base64RoundTrips");
}

std::vector<YmCustomMessage>& nativeRecords() {
  static std::vector<YmCustomMessage> records = [] {
    std::vector<YmCustomMessage> out(kRecords);
    for (int i = 0; i < kRecords; ++i) {
      YmCustomMessage& m = out[size_t(i)];
      m.chatChannel = uint8_t(i % 4);
      m.vipLv = uint8_t(i % 10);
      m.accountId = "account-" + std::to_string(i);
      m.sendName = "player" + std::to_string(i);
      m.guildName = "guild" + std::to_string(i % 50);
      m.teamId = "team" + std::to_string(i % 7);
      // Base64PlainLoop calls getBytes without a Write of its own, so the record is written here.
      m.Write();
    }
    return out;
  }();
  return records;
}

void YmRecordNative(benchmark::State& state) {
  auto& records = nativeRecords();
  YmCustomMessage reader;
  for (auto _ : state)
    for (YmCustomMessage& m : records) {
      std::string text = m.Write();
      benchmark::DoNotOptimize(m.getBytes());
      reader.Read(text);
    }
}

// The reference: Base64 written as the obvious loop, one character at a time.
const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Only the low count bits of bits are still to be written; older ones shift out harmlessly. The
// byte 0x05 gives 5 >> 2 = 1, 'B', then the two bits left are padded to 16, 'Q', and '=' fills up
// to "BQ==".
std::string plainEncode(const engine::ByteBuffer& in) {
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (uint8_t b : in) {
    bits = bits << 8 | b;
    count += 8;
    while (count >= 6) out += ALPHABET[(bits >> (count -= 6)) & 63];
  }
  if (count > 0) out += ALPHABET[(bits << (6 - count)) & 63];
  while (out.size() % 4) out += '=';
  return out;
}
// Stops at the first '=' and drops leftover bits: "BQ==" gives 1 << 6 | 16 = 80 with 12 bits, so
// 80 >> 4 = 5 is the one byte.
engine::ByteBuffer plainDecode(const std::string& in) {
  engine::ByteBuffer out;
  uint32_t bits = 0;
  int count = 0;
  for (char c : in) {
    if (c == '=') break;
    // The length 64 leaves out the array's terminating NUL, so a NUL in the input is refused like
    // other foreign characters.
    const char* at = std::char_traits<char>::find(ALPHABET, 64, c);
    if (!at) return {};
    bits = bits << 6 | uint32_t(at - ALPHABET);
    count += 6;
    if (count >= 8) out.push_back(uint8_t(bits >> (count -= 8)));
  }
  return out;
}

void Base64PlainLoop(benchmark::State& state) {
  // Copied before the timed loop, so that only encoding and decoding are measured.
  std::vector<engine::ByteBuffer> bytes;
  for (YmCustomMessage& m : nativeRecords()) bytes.push_back(*m.getBytes());
  for (auto _ : state)
    for (const engine::ByteBuffer& b : bytes) benchmark::DoNotOptimize(plainDecode(plainEncode(b)));
}

// Each benchmark is registered under its function's name, and main's pairs must spell these names
// the same way.
BENCHMARK(YmRecordLua)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(Base64Lua)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(YmRecordNative)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(Base64PlainLoop)->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  vm();
  nativeRecords();
  return bench::runWithRatios(argc, argv, {{"YmRecordLua", "Base64Lua"}, {"YmRecordNative", "Base64PlainLoop"}});
}
