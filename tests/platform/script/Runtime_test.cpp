#include "platform/script/Call.h"
#include "platform/script/Runtime.h"
#include "platform/script/WrapperCache.h"
#include "ScriptTest.h"

#include <cstdlib>
#include <thread>

namespace script_test {
namespace {

using engine::LogLevel;

class RuntimeTest : public ScriptTest {};

TEST_F(RuntimeTest, RequireGoesThroughTheLoaderWithDotsAsSlashes) {
  start();
  script("game/util/strings", "return { name = ... }");
  run("local m = require('game.util.strings'); __name = m.name");
  // The chunk receives the name as require was given it, dots included; only the file lookup uses
  // game/util/strings.
  EXPECT_EQ(global("__name"), "game.util.strings");
  // Only the first size bytes are the chunk: the loader's buffer carries a trailing error() beyond it.
  EXPECT_EQ(global("package.loaded['game.util.strings'] ~= nil"), "true");
}

TEST_F(RuntimeTest, MissingModuleGivesTheLoadersNoFileText) {
  start();
  loader_.paths = {"/a/?.lua", "/b/?"};
  std::string msg = error("require('x.y')");
  EXPECT_NE(msg.find("cannot open x/y: No such file or directory\n\tno file '/a/x/y.lua'\n\tno file '/b/x/y'"),
            std::string::npos)
      << msg;
  // The text stands on its own: no source position before it; the other searchers' lines follow.
  run("local ok, e = pcall(require, 'x.y'); __e = e");
  EXPECT_EQ(global("__e").rfind("cannot open x/y: No such file or directory\n\tno file '/a/x/y.lua'\n\tno file '/b/x/y'\n", 0), 0u)
      << global("__e");
  EXPECT_NE(global("__e").find("\n\tno field package.preload['x.y']"), std::string::npos) << global("__e");
  EXPECT_NE(global("__e").find("\n\tno file './x/y.so'"), std::string::npos) << global("__e");
}

// Lua's searcher protocol: a miss returns its text, so that a searcher a library adds is tried, and
// its message joins the loader's when it misses too.
TEST_F(RuntimeTest, SearchersAddedAfterTheLoaderAreTriedAndTheirMissesJoinTheMessage) {
  start();
  loader_.paths = {"/a/?.lua"};
  run(R"(
    table.insert(package.loaders, function(name)
      if name == "virtual" then return function() return "made by a searcher" end end
      return "\n\tno virtual module '" .. name .. "'"
    end)
    __v = require("virtual")
    local ok, e = pcall(require, "absent")
    __e = e
  )");
  EXPECT_EQ(global("__v"), "made by a searcher");
  const std::string e = global("__e");
  EXPECT_EQ(e.rfind("cannot open absent: No such file or directory\n\tno file '/a/absent.lua'", 0), 0u) << e;
  EXPECT_NE(e.find("\n\tno virtual module 'absent'"), std::string::npos) << e;
}

// A module that is there but broken stops the search with its own error, as in stock Lua; a module
// that requires itself is caught; package.path, empty at start, is searched once a script sets it.
TEST_F(RuntimeTest, RequireKeepsLuasRulesForBrokenLoopingAndPathModules) {
  start();
  script("broken", "return {");
  script("selfish", "return require('selfish')");
  testing_support::writeFile(dir_ / "lib" / "onpath.lua", "return 'from package.path'");
  EXPECT_NE(error("require('broken')").find("broken:1:"), std::string::npos);
  EXPECT_NE(error("require('selfish')").find("loop or previous error loading module 'selfish'"), std::string::npos);
  EXPECT_NE(error("require('onpath')").find("cannot open onpath"), std::string::npos);
  run("package.path = '" + (dir_ / "lib").string() + "/?.lua'; __p = require('onpath')");
  EXPECT_EQ(global("__p"), "from package.path");
}

TEST_F(RuntimeTest, DefaultPathEntriesGoToTheEndOfTheLoaderAndPackagePathIsEmptied) {
  loader_.paths = {"mine/?.lua"};
  // The compiled-in default counts, not the environment's.
  setenv("LUA_PATH", "/from/env/?.lua", 1);
  start();
  unsetenv("LUA_PATH");
  ASSERT_GT(loader_.paths.size(), 1u);
  EXPECT_EQ(loader_.paths.front(), "mine/?.lua");
  for (size_t i = 1; i < loader_.paths.size(); ++i) {
    EXPECT_NE(loader_.paths[i].find('?'), std::string::npos) << loader_.paths[i];
    EXPECT_EQ(loader_.paths[i].find('\\'), std::string::npos) << loader_.paths[i];
  }
  EXPECT_EQ(loader_.paths[1], "./?.lua");
  for (auto& p : loader_.paths) EXPECT_EQ(p.find("/from/env"), std::string::npos);
  EXPECT_EQ(global("package.path"), "");
  // preload, the loader's scripts, the game's native modules, then Lua's path, cpath and all-in-one.
  EXPECT_EQ(global("#package.loaders"), "6");
}

TEST_F(RuntimeTest, LuaSocketLoadsThroughTheDefaultEntriesWhenOpened) {
  start({.openLuaSocket = true});
  run("local socket = require('socket'); __v = type(socket.gettime()); __m = require('mime').b64('hi')");
  EXPECT_EQ(global("__v"), "number");
  EXPECT_EQ(global("__m"), "aGk=");

  runtime_.reset();
  DirLoader other;
  script::Runtime bare(other, {.openLuaSocket = false});
  bare.runString("__preloaded = package.preload['socket.core'] ~= nil");
  lua_getglobal(bare.state(), "__preloaded");
  EXPECT_FALSE(lua_toboolean(bare.state(), -1));
}

// The fast paths of printing and writing: a loop that prints, and one that writes to a file through
// the wrapped write that keeps standard output in order, each compile to a trace with no abort and
// no stitch (a C function the JIT cannot compile splits the loop into stitched traces).
TEST_F(RuntimeTest, LoopsThatPrintOrWriteAFileStayCompiled) {
  start();
  const std::string file = (dir_ / "out.txt").string();
  run(R"(
    local traceinfo = require("jit.util").traceinfo
    local function traces(body)
      local roots, stitches, aborts = 0, 0, 0
      local function seen(what, tr, _, _, parent)
        if what == "stop" then
          if traceinfo(tr).linktype == "stitch" then stitches = stitches + 1 end
          -- A side trace (an exit that grew hot, now and then on a loaded machine) is compiled too.
          if not parent then roots = roots + 1 end
        elseif what == "abort" then
          aborts = aborts + 1
        end
      end
      jit.attach(seen, "trace")
      body()
      jit.attach(seen)
      return roots .. " trace, " .. stitches .. " stitched, " .. aborts .. " aborted"
    end
    __print = traces(function() for i = 1, 2000 do print("line") end end)
    local f = io.open(")" + file + R"(", "w")
    __write = traces(function() for i = 1, 2000 do f:write("x") end end)
    f:close()
  )");
  EXPECT_EQ(global("__print"), "1 trace, 0 stitched, 0 aborted");
  EXPECT_EQ(global("__write"), "1 trace, 0 stitched, 0 aborted");
  EXPECT_EQ(testing_support::readFile(file), std::string(2000, 'x'));
}

TEST_F(RuntimeTest, PrintWritesOneInfoLineJoinedByTabs) {
  start();
  run("print('a', 1, nil, true, setmetatable({}, {__tostring = function() return 'T' end}))");
  auto info = log_.at(LogLevel::Info);
  ASSERT_FALSE(info.empty());
  EXPECT_EQ(info.back(), "a\t1\tnil\ttrue\tT");
}

// The shortcut for strings holds only while tostring is the library's own; a script's own tostring
// sees every argument, strings too.
TEST_F(RuntimeTest, PrintTakesStringsAsTheyStandUnlessTostringIsReplaced) {
  const struct {
    const char* script;
    // A std::string with an explicit length, because one expected line holds a zero byte: a, zero,
    // b, tab, c makes 5. A plain C string would end after the a.
    std::string line;
  } cases[] = {
      {"print('one line')", "one line"},
      {"print('a\\0b', 'c')", std::string("a\0b\tc", 5)},
      {"print()", ""},
      {"local t = tostring; tostring = function(v) return '<' .. t(v) .. '>' end; print('s', 2)", "<s>\t<2>"},
      {"local t = tostring; tostring = function(v) return '[' .. t(v) .. ']' end; print('alone')", "[alone]"},
  };
  for (const auto& c : cases) {
    // A replaced tostring is a global and would leak into the next case, so each gets a fresh
    // runtime. Without this reset, start() would build the new runtime while the old one still
    // lived.
    runtime_.reset();
    start();
    run(c.script);
    auto info = log_.at(LogLevel::Info);
    ASSERT_FALSE(info.empty()) << c.script;
    EXPECT_EQ(info.back(), c.line) << c.script;
  }
  runtime_.reset();
  start();
  // A tostring that returns no string makes print raise, which run() passes on as a HostError.
  EXPECT_THROW(run("tostring = function() return {} end; print('x')"), engine::HostError);
}

TEST_F(RuntimeTest, RunFileMissesWithTheNoFileText) {
  start();
  loader_.paths = {"/nowhere/?.lua"};
  try {
    runtime_->runFile("Main");
    // Reached only when nothing was thrown; without it the test would pass with the handler never
    // entered.
    FAIL();
  } catch (const engine::HostError& e) {
    EXPECT_STREQ(e.what(), "cannot open Main: No such file or directory\n\tno file '/nowhere/Main.lua'");
  }
}

TEST_F(RuntimeTest, GlobalLookupGivesAHandleOrLogsTheMiss) {
  start();
  run("function greet(s) __got = s end");
  script::FunctionRef fn = runtime_->getFunction("greet");
  ASSERT_TRUE(fn);
  // A live handle has a positive registry number; an absent one reports 0.
  EXPECT_GT(fn.ref(), 0);
  EXPECT_TRUE(runtime_->call(fn, "hello"));
  EXPECT_EQ(global("__got"), "hello");

  EXPECT_FALSE(runtime_->getFunction("absent"));
  EXPECT_TRUE(log_.contains("absent"));
}

TEST_F(RuntimeTest, ScriptErrorReachesTheNativeCallerWithTheScriptsMessage) {
  start();
  script("boom", "function fail(x) error('bad ' .. x) end\nfunction twice(n) return n * 2, 's' end");
  runtime_->runFile("boom");
  try {
    script::Call c(runtime_->getFunction("fail"));
    c.arg(std::string("input")).invoke();
    FAIL();
  } catch (const engine::HostError& e) {
    std::string m = e.what();
    // fail sits on the first line of the file boom, hence the position boom:1 in front of its
    // text.
    EXPECT_NE(m.find("boom:1: bad input"), std::string::npos) << m;
    EXPECT_NE(m.find("stack traceback"), std::string::npos) << m;
  }
  int top = lua_gettop(L());
  {
    // Scoped so that the call object is gone before the stack height is compared with top.
    script::Call c(runtime_->getFunction("twice"));
    // Two results are asked for and then read by position from 1: 21 * 2 gives 42, followed by
    // 's'.
    c.arg(21).invoke(2);
    EXPECT_EQ(c.result<int>(1), 42);
    EXPECT_EQ(c.result<std::string>(2), "s");
    // A result of the wrong kind is an error for the caller, not a silent zero.
    EXPECT_THROW(c.result<bool>(1), engine::HostError);
  }
  EXPECT_EQ(lua_gettop(L()), top);

  // call() logs and contains it.
  EXPECT_FALSE(runtime_->call(runtime_->getFunction("fail"), "again"));
  EXPECT_TRUE(log_.contains("bad again"));
}

TEST_F(RuntimeTest, HandlesReleaseTheirReferencesOnlyAtTheFlush) {
  start();
  run("__t = {}");
  lua_getglobal(L(), "__t");
  script::TableRef t = script::TableRef::at(L(), -1);
  lua_pop(L(), 1);
  // Kept as a plain number so the registry slot can still be inspected once the handles are gone.
  int ref = t.ref();
  ASSERT_GT(ref, 0);
  script::TableRef copy = t;
  EXPECT_TRUE(copy == t);

  t.reset();
  EXPECT_EQ(runtime_->pendingReleases(), 0u) << "a copy still holds it";
  copy.reset();
  EXPECT_EQ(runtime_->pendingReleases(), 1u);
  // Still referenced until the safe point.
  lua_rawgeti(L(), LUA_REGISTRYINDEX, ref);
  EXPECT_TRUE(lua_istable(L(), -1));
  lua_pop(L(), 1);
  runtime_->flushReleases();
  EXPECT_EQ(runtime_->pendingReleases(), 0u);
  lua_rawgeti(L(), LUA_REGISTRYINDEX, ref);
  // Asks for "not a table" rather than nil, since a slot returned to luaL_ref's free list can hold
  // a number.
  EXPECT_FALSE(lua_istable(L(), -1));
  lua_pop(L(), 1);

  // release() makes every copy absent at once.
  run("function f() end");
  script::FunctionRef f = runtime_->getFunction("f");
  script::FunctionRef g = f;
  g.release();
  EXPECT_FALSE(f);
  EXPECT_EQ(f.ref(), 0);
  // One release for the reference both copies shared, not one per copy; the earlier flush had
  // brought the count to 0.
  EXPECT_EQ(runtime_->pendingReleases(), 1u);
}

// A sole table handle keeps its own claim: releasing the handle it was taken from, or one it gave
// out, leaves it pointing at the same live table.
TEST_F(RuntimeTest, ASoleTableHandleOutlivesTheReleaseOfEveryOtherHandle) {
  start();
  run("__t = {mark = 7}");
  lua_getglobal(L(), "__t");
  script::TableRef from = script::TableRef::at(L(), -1);
  lua_pop(L(), 1);
  script::SoleTableRef sole;
  // An ordinary copy would go absent with from.release() below, so this assignment has to take a
  // claim of its own.
  sole = from;
  from.release();
  script::TableRef given = sole.get();
  ASSERT_TRUE(given);
  given.release();
  // Removes the script's own reference, so after the flush the table depends on the claim held by
  // sole.
  run("__t = nil; collectgarbage()");
  runtime_->flushReleases();

  ASSERT_TRUE(sole);
  const int top = lua_gettop(L());
  sole.push(L());
  lua_getfield(L(), -1, "mark");
  EXPECT_EQ(lua_tointeger(L(), -1), 7);
  lua_settop(L(), top);

  sole.reset();
  EXPECT_FALSE(sole);
  EXPECT_FALSE(sole.get());
  EXPECT_EQ(runtime_->pendingReleases(), 1u);
}

TEST_F(RuntimeTest, HandlesDroppedOnAnotherThreadAreFreedOnTheMainThread) {
  start();
  run("fs = {} for i = 1, 8 do fs[i] = function() return i end end");
  std::vector<script::FunctionRef> refs;
  lua_getglobal(L(), "fs");
  for (int i = 1; i <= 8; ++i) {
    lua_rawgeti(L(), -1, i);
    refs.push_back(script::FunctionRef::at(L(), -1));
    lua_pop(L(), 1);
  }
  lua_pop(L(), 1);
  // The vector is moved, leaving no copies here, so the last references really drop on the worker.
  // It only queues them: a lua_State must not be used from two threads at once.
  std::thread worker([moved = std::move(refs)]() mutable { moved.clear(); });
  worker.join();
  EXPECT_EQ(runtime_->pendingReleases(), 8u);
  runtime_->flushReleases();
  EXPECT_EQ(runtime_->pendingReleases(), 0u);
}

TEST_F(RuntimeTest, HandlesToTheSameValueShareTheirNumberAndWrappersAreCachedWeakly) {
  start();
  run("function f() end; function g() end; self = {}");
  script::FunctionRef f1 = runtime_->getFunction("f"), f2 = runtime_->getFunction("f");
  script::FunctionRef g = runtime_->getFunction("g");
  EXPECT_EQ(f1.ref(), f2.ref());
  EXPECT_TRUE(f1 == f2);
  EXPECT_FALSE(f1 == g);
  EXPECT_TRUE(script::FunctionRef() == script::FunctionRef());

  struct Wrapper {};
  script::WrapperCache<Wrapper> cache;
  lua_getglobal(L(), "self");
  script::TableRef self = script::TableRef::at(L(), -1);
  lua_pop(L(), 1);
  auto plain = std::make_shared<Wrapper>();
  auto withSelf = std::make_shared<Wrapper>();
  cache.record(f1, plain);
  cache.record(f1, script::TableRef(), withSelf);
  // Recorded under f1 and found through f2: the key is the referenced function, not the handle
  // object.
  EXPECT_EQ(cache.find(f2), plain);
  EXPECT_EQ(cache.find(f2, script::TableRef()), withSelf) << "with an absent self is its own entry";
  EXPECT_EQ(cache.find(f2, self), nullptr);
  EXPECT_EQ(cache.find(g), nullptr);
  cache.record(script::FunctionRef(), plain);
  EXPECT_EQ(cache.size(), 2u) << "nothing recorded for an absent function";
  // The test held the only strong reference, so the cache's entry now points at nothing.
  plain.reset();
  EXPECT_EQ(cache.find(f1), nullptr);
  EXPECT_EQ(cache.size(), 1u) << "a gone wrapper's entry is dropped on lookup";
}

TEST_F(RuntimeTest, HandleOutlivingTheRuntimeReleasesNothing) {
  start();
  run("function f() end");
  script::FunctionRef f = runtime_->getFunction("f");
  runtime_.reset();
  EXPECT_FALSE(f);
  EXPECT_EQ(f.state(), nullptr);
  // The constructor itself refuses an absent function; no invoke() is needed to get the error.
  EXPECT_THROW(script::Call c(f), engine::HostError);
  f.reset();  // no crash, nothing to release
}

TEST_F(RuntimeTest, ReceiveTableFillUsesRawIntegerStores) {
  start();
  // Lua consults __newindex only for keys not yet present, so an ordinary store to 1, 2 or 3 would
  // raise 'not raw'. Key 5 shows that the fill stops after its three bytes.
  run("__recv = setmetatable({ [5] = 'old' }, { __newindex = function() error('not raw') end })");
  lua_getglobal(L(), "__recv");
  script::TableRef recv = script::TableRef::at(L(), -1);
  lua_pop(L(), 1);
  const unsigned char bytes[] = {0, 7, 255};
  int top = lua_gettop(L());
  recv.setBytes(1, bytes, 3);
  EXPECT_EQ(lua_gettop(L()), top);
  EXPECT_EQ(global("table.concat({__recv[1], __recv[2], __recv[3], __recv[5]}, ',')"), "0,7,255,old");
}

TEST_F(RuntimeTest, FullGarbageCollectionIsRegisteredWithTheEngine) {
  start();
  // The inner table is held by a weak value alone, so a full collection must clear it. The script
  // never collects, which leaves the engine's call as the trigger under test.
  run("__weak = setmetatable({}, {__mode = 'v'}); __weak[1] = {}");
  engine_.collectGarbage();
  EXPECT_EQ(global("__weak[1]"), "nil");
}

TEST_F(RuntimeTest, MainRuntimeIsTheFirstStartedAndGoesWithIt) {
  EXPECT_EQ(script::Runtime::main(), nullptr);
  start();
  EXPECT_EQ(script::Runtime::main(), runtime_.get());
  EXPECT_EQ(script::Runtime::of(L()), runtime_.get());
  runtime_.reset();
  EXPECT_EQ(script::Runtime::main(), nullptr);
  // Closing the runtime disposes its loader exactly once.
  EXPECT_EQ(loader_.disposed, 1);
}

}  // namespace
}  // namespace script_test
