// Invoking a Lua callback of one int through its wrapper from C++ against a raw lua_pcall of the
// same function with the same argument (10 million calls each, ratio of medians), and converting one
// Lua function to a callback 1 million times (the wrapper count shows that only the first allocates).
#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <memory>

#include "Ratio.h"
#include "boot/LuaFileUtils.h"
#include "bridge/DelegateFactory.h"
#include "platform/script/CallbackValue.h"
#include "platform/script/Runtime.h"

namespace {

struct Vm {
  std::shared_ptr<LuaFileUtils> loader = LuaFileUtils::New();
  script::Runtime runtime{*loader, {.openLuaSocket = false}};
  script::FunctionRef fn;

  Vm() {
    DelegateFactory::Init();
    runtime.runString("local sum = 0\nfunction onRecv(n) sum = sum + n end\n");
    lua_getglobal(runtime.state(), "onRecv");
    fn = script::FunctionRef::at(runtime.state(), -1);
    lua_pop(runtime.state(), 1);
  }
};

Vm& vm() {
  static Vm v;
  return v;
}

void BM_CallbackInvoke(benchmark::State& state) {
  script::ActionInt cb = DelegateFactory::CreateDelegate<script::ActionInt>(vm().fn);
  int32_t n = 0;
  for (auto _ : state) cb(++n & 1023);
}

void BM_RawPcall(benchmark::State& state) {
  lua_State* L = vm().runtime.state();
  const int ref = vm().fn.ref();
  int32_t n = 0;
  for (auto _ : state) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_pushnumber(L, ++n & 1023);
    if (lua_pcall(L, 1, 0, 0) != 0) lua_pop(L, 1);
  }
}

// The raw call with a traceback message handler, for the figure of what one would cost callbacks.
void BM_RawPcallHandler(benchmark::State& state) {
  lua_State* L = vm().runtime.state();
  const int ref = vm().fn.ref();
  lua_pushcfunction(L, script::tracebackHandler);
  const int h = luaL_ref(L, LUA_REGISTRYINDEX);
  int32_t n = 0;
  for (auto _ : state) {
    int top = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, h);
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_pushnumber(L, ++n & 1023);
    if (lua_pcall(L, 1, 0, top + 1) != 0) lua_pop(L, 1);
    lua_settop(L, top);
  }
  luaL_unref(L, LUA_REGISTRYINDEX, h);
}
BENCHMARK(BM_RawPcallHandler)->Iterations(10'000'000)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ConvertFunction(benchmark::State& state) {
  lua_State* L = vm().runtime.state();
  // The first conversion, held as a host field would hold it.
  script::ActionInt first = DelegateFactory::CreateDelegate<script::ActionInt>(vm().fn);
  uint64_t made = 0;
  for (auto _ : state) {
    vm().fn.push(L);
    uint64_t before = script::WrapperBase::made();
    auto cb = script::toCallback<script::ActionInt>(L, -1);
    made += script::WrapperBase::made() - before;
    lua_pop(L, 1);
    benchmark::DoNotOptimize(cb);
  }
  // Wrappers allocated by the conversions after the first.
  state.counters["wrappers"] = static_cast<double>(made);
}

BENCHMARK(BM_CallbackInvoke)->Iterations(10'000'000)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_RawPcall)->Iterations(10'000'000)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ConvertFunction)->Iterations(1'000'000)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  return bench::runWithRatios(argc, argv, {{"BM_CallbackInvoke", "BM_RawPcall"}});
}
