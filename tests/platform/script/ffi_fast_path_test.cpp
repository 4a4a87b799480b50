// The FFI kinds' fast path is compiled script code: a loop over a byte array or a stream must stay in
// traces, and nothing called through the FFI may run a script.
#include <gtest/gtest.h>

#include "platform/script/Call.h"
#include "platform/script/FfiCall.h"
#include "platform/script/ScriptTest.h"

namespace {

class FfiFastPathTest : public script_test::ScriptTest {
 protected:
  FfiFastPathTest() { start(); }
};

// Counts the traces the JIT finished, and what would mean a loop left compiled code: a trace ended
// by a call the JIT cannot compile (LuaJIT stitches a new trace after it) or an abort inside the
// kinds' own source (their metatables' functions).
TEST_F(FfiFastPathTest, ByteArrayAndStreamLoopsStayCompiled) {
  run(R"(
    local util = require("jit.util")
    __traces, __leaks = 0, {}
    local function watch(what, tr, func, pc)
      local info = util.funcinfo(func, pc)
      if what == "stop" then
        __traces = __traces + 1
        if util.traceinfo(tr).linktype == "stitch" then __leaks[#__leaks + 1] = "stitch at " .. (info.loc or "a call the JIT cannot compile") end
      elseif what == "abort" and (info.source == "=ByteArray" or info.source == "=MemoryStream") then
        __leaks[#__leaks + 1] = "abort at " .. tostring(info.loc)
      end
    end
    jit.attach(watch, "trace")
    local a, piece = Std.ByteArray.New(1000), Std.ByteArray.FromString("0123456789abcdef")
    local s = Std.MemoryStream.New()
    local sum = 0
    for r = 1, 200 do
      for i = 0, #a - 1 do a[i] = (i + r) % 256 end
      for i = 0, a.Length - 1 do sum = sum + a[i] end
      s:Write(piece, 0, 16)
    end
    s.Position = 0
    while s:Read(piece, 0, 16) > 0 do sum = sum + piece[0] end
    jit.attach(watch)
    __leaks = table.concat(__leaks, ", ")
  )");
  EXPECT_EQ(global("__leaks"), "");
  EXPECT_GE(std::stoi(global("__traces")), 3);
}

lua_State* stateForFfi = nullptr;

// A C function called through the FFI that breaks the rule: it runs a script.
void runsAScript() {
  script::FfiCallScope ffiCall;
  lua_getglobal(stateForFfi, "tostring");
  lua_pushinteger(stateForFfi, 1);
  script::scriptPcall(stateForFfi, 1, 0, 0);
}

TEST_F(FfiFastPathTest, AScriptCallInsideAnFfiCallStopsBuildsWithChecks) {
#ifndef LUAHOST_CHECKS
  GTEST_SKIP() << "checked in debug and sanitizer builds";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  stateForFfi = L();
  lua_pushlightuserdata(L(), reinterpret_cast<void*>(&runsAScript));
  lua_setglobal(L(), "__runsAScript");
  run("__call = require('ffi').cast('void (*)(void)', __runsAScript)");
  EXPECT_DEATH(run("__call()"), "a script call started inside a C function called through the FFI");
  // The same script call outside an FFI call is fine.
  lua_getglobal(L(), "tostring");
  lua_pushinteger(L(), 1);
  EXPECT_EQ(script::scriptPcall(L(), 1, 0, 0), 0);
}

}  // namespace
