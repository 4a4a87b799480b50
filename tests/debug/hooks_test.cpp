// The line hook on a real LuaJIT state: none while no breakpoint exists (frames cost nothing), and a
// breakpoint set in code the JIT has already compiled still stops, with its condition and hit count.
#include <gtest/gtest.h>
#include <lua.hpp>

#include <memory>
#include <vector>

#include "debug/LuaHooks.h"

namespace {

// Line 4 runs once per iteration of the loop.
constexpr char kHot[] = "function f(n)\n  local s = 0\n  for i = 1, n do\n    s = s + i\n  end\n  return s\nend\n";

struct HookedState : testing::Test {
  std::unique_ptr<lua_State, void (*)(lua_State*)> L{luaL_newstate(), lua_close};
  debug::Breakpoints breakpoints;
  std::vector<int> stops;  // the `i` of each stop
  debug::LuaHooks hooks{breakpoints,
                        [this](const debug::Stop& s) {
                          lua_Debug ar;
                          ASSERT_TRUE(lua_getstack(s.L, s.level, &ar));
                          const char* name = lua_getlocal(s.L, &ar, 3);  // n, s, (for state)..., i
                          for (int i = 3; name && std::string(name) != "i"; name = lua_getlocal(s.L, &ar, ++i)) lua_pop(s.L, 1);
                          stops.push_back(name ? static_cast<int>(lua_tointeger(s.L, -1)) : -1);
                          if (name) lua_pop(s.L, 1);
                        },
                        [](const std::string&) {}};

  void SetUp() override {
    luaL_openlibs(L.get());
    ASSERT_EQ(luaL_loadbuffer(L.get(), kHot, sizeof kHot - 1, "@src/Lua/hot.lua"), 0);
    ASSERT_EQ(lua_pcall(L.get(), 0, 0, 0), 0);
    hooks.attach(L.get());
  }
  void call(int n) {
    lua_getglobal(L.get(), "f");
    lua_pushinteger(L.get(), n);
    ASSERT_EQ(lua_pcall(L.get(), 1, 1, 0), 0) << lua_tostring(L.get(), -1);
    lua_pop(L.get(), 1);
  }
  bool jitOn() {
    lua_settop(L.get(), 0);
    luaL_dostring(L.get(), "return jit.status()");
    bool on = lua_toboolean(L.get(), 1);  // the flags follow
    lua_settop(L.get(), 0);
    return on;
  }
  void breakAt(int line, std::string condition = "", std::string hit = "") {
    debug::Breakpoint b;
    b.line = line;
    b.condition = std::move(condition);
    b.hit = *debug::parseHitCondition(hit);
    breakpoints.set("/checkout/src/Lua/hot.lua", {b});
    hooks.update();
  }
};

TEST_F(HookedState, NoHookWithoutBreakpointsAndTheJitBackAfterThem) {
  EXPECT_EQ(lua_gethook(L.get()), nullptr);
  EXPECT_TRUE(jitOn());
  for (int i = 0; i < 50; ++i) call(10000);  // compiled by now
  breakAt(4);
  EXPECT_NE(lua_gethook(L.get()), nullptr);
  EXPECT_FALSE(jitOn());
  call(3);
  EXPECT_EQ(stops, (std::vector<int>{1, 2, 3})) << "compiled code ran past the breakpoint";
  breakpoints.clear();
  hooks.update();
  EXPECT_EQ(lua_gethook(L.get()), nullptr);
  EXPECT_TRUE(jitOn());
}

TEST_F(HookedState, ConditionsAndHitCounts) {
  struct Case {
    const char* condition;
    const char* hit;
    std::vector<int> stops;
  } cases[] = {
      {"", "", {1, 2, 3, 4, 5}},
      {"i % 2 == 0", "", {2, 4}},
      {"", ">=4", {4, 5}},
      {"", "%2", {2, 4}},
      {"i > 1", "2", {3}},  // the hit count counts the hits the condition let through
      {"error('no')", "", {}},  // a condition that raises does not stop
      {"nosuch.field", "", {}},
  };
  for (const Case& c : cases) {
    stops.clear();
    breakAt(4, c.condition, c.hit);
    call(5);
    EXPECT_EQ(stops, c.stops) << "condition '" << c.condition << "' hit '" << c.hit << "'";
  }
}

}  // namespace

namespace {

// A game in strict mode makes a read of an unknown global raise; a condition in a frame whose local
// is nil must not read through to it from the host's own code (a raise there would jump over C++).
TEST_F(HookedState, ConditionInAStrictGame) {
  constexpr char kStrict[] =
      "function g()\n  local none = nil\n  return none\nend\n"
      "setmetatable(_G, {__index = function(_, k) error('undefined global ' .. k, 2) end})\n";
  ASSERT_EQ(luaL_loadbuffer(L.get(), kStrict, sizeof kStrict - 1, "@src/Lua/strict.lua"), 0);
  ASSERT_EQ(lua_pcall(L.get(), 0, 0, 0), 0);
  debug::Breakpoint b;
  b.line = 3;
  b.condition = "none == nil";
  breakpoints.set("/checkout/src/Lua/strict.lua", {b});
  hooks.update();
  lua_getglobal(L.get(), "g");
  ASSERT_EQ(lua_pcall(L.get(), 0, 0, 0), 0) << lua_tostring(L.get(), -1);
  EXPECT_EQ(stops.size(), 1u);
}

}  // namespace

namespace {

// Every case on a line of its own: the stops name the line each error was raised on.
constexpr char kCatching[] = R"(local out = {}
local function add(...)
  local t = { select("#", ...), ... }
  for i = 1, t[1] + 1 do t[i] = type(t[i]) == "table" and "table" or tostring(t[i]) end
  out[#out + 1] = table.concat(t, ",")
end
local function raise(v) error(v) end
local shared = {}
function probe()
  out = {}
  add(select(2, pcall(raise, shared)) == shared)
  add(pcall(function() return 1, nil, 3, nil end))
  add(pcall(nil))
  add(pcall(error))
  add(pcall(error, "m", 2))
  add(pcall(function() local x = nil; return x.y end))
  add(pcall(string.rep))
  add(xpcall(function() error("tb") end, debug.traceback))
  add(xpcall(function(a, b) return a + b end, print, 2, 3))
  add(xpcall(function() error("x") end, function(e) return e .. "!", 2 end))
  add(pcall(pcall, error, "e"))
  add(pcall(function() return pcall() end))
  add(pcall(function() return xpcall(print) end))
  local co = coroutine.wrap(function(a) local ok, v = pcall(function() local y = coroutine.yield(a); error({ y }) end) return ok, v[1] end)
  add(co(1)); add(co(7))
  return table.concat(out, "\n")
end
)";

struct CatchingState : testing::Test {
  std::unique_ptr<lua_State, void (*)(lua_State*)> L{luaL_newstate(), lua_close};
  debug::Breakpoints breakpoints;
  std::vector<std::string> stops;  // "line" of each stop, with " y=N" where the frame has a local y
  debug::LuaHooks hooks{breakpoints,
                        [this](const debug::Stop& s) {
                          lua_Debug ar;
                          ASSERT_TRUE(lua_getstack(s.L, s.level, &ar));
                          ASSERT_TRUE(lua_getinfo(s.L, "l", &ar));
                          std::string stop = std::to_string(ar.currentline) + (s.L != L.get() ? " in a coroutine" : "");
                          for (int i = 1; const char* name = lua_getlocal(s.L, &ar, i); ++i) {
                            if (std::string(name) == "y") stop += " y=" + std::to_string(lua_tointeger(s.L, -1));
                            lua_pop(s.L, 1);
                          }
                          stops.push_back(stop + " " + s.reason);
                        },
                        [](const std::string&) {}};

  void SetUp() override {
    luaL_openlibs(L.get());
    luaL_dostring(L.get(), "stock = { pcall, xpcall }");
    hooks.attach(L.get());  // before any script, as the runtime does
    ASSERT_EQ(luaL_loadbuffer(L.get(), kCatching, sizeof kCatching - 1, "@src/Lua/catching.lua"), 0);
    ASSERT_EQ(lua_pcall(L.get(), 0, 0, 0), 0);
  }
  std::string run(const char* code) {
    EXPECT_EQ(luaL_loadstring(L.get(), code), 0);
    EXPECT_EQ(lua_pcall(L.get(), 0, 1, 0), 0) << lua_tostring(L.get(), -1);
    std::string out = lua_isstring(L.get(), -1) ? lua_tostring(L.get(), -1) : "";
    lua_settop(L.get(), 0);
    return out;
  }
};

TEST_F(CatchingState, StopsWhereACaughtErrorIsRaisedAndReturnsWhatStockReturns) {
  const char* const kStockInPlace = "return tostring(pcall == stock[1] and xpcall == stock[2])";
  EXPECT_EQ(run(kStockInPlace), "true") << "without the filter nothing of the debugger's is in the globals";
  const std::string stock = run("return probe()");
  ASSERT_NE(stock.find("stack traceback"), std::string::npos) << stock;
  EXPECT_TRUE(stops.empty());
  hooks.setExceptionStops(true, false);
  EXPECT_EQ(run("return probe()"), stock) << "pcall and xpcall gave other results under the filter";
  EXPECT_EQ(stops, (std::vector<std::string>{"7 exception", "13 exception", "14 exception", "15 exception", "16 exception",
                                             "17 exception", "18 exception", "20 exception", "21 exception", "22 exception",
                                             "23 exception", "24 in a coroutine y=7 exception"}));
  // Only uncaught errors: the stock functions are back, and one kept meanwhile acts as they do.
  run("kept = pcall");
  hooks.setExceptionStops(false, true);
  stops.clear();
  EXPECT_EQ(run("return probe()"), stock);
  EXPECT_EQ(run(kStockInPlace), "true");
  EXPECT_EQ(run("return tostring(pcall == kept) .. ' ' .. select(2, kept(error, 'x', 0))"), "false x");
  EXPECT_TRUE(stops.empty());
}

// A script that set pcall of its own while the filter was on keeps it when the filter goes.
TEST_F(CatchingState, LeavesAScriptsOwnPcallInPlace) {
  hooks.setExceptionStops(true, false);
  run("mine = function(...) return 'mine' end; pcall = mine");
  hooks.setExceptionStops(false, false);
  EXPECT_EQ(run("return tostring(pcall == mine)"), "true");
}

}  // namespace
