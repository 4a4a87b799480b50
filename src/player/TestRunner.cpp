/*
 * Runs the embedded busted script inside the game's Lua state. start() calls the script once with
 * the settings as a table and expects a step function back, which it hands to a TestDriver
 * component on a new scene object. The driver's task calls that function at the end of each frame
 * until it returns a number or fails; the result goes to the TestRunner, and the engine is asked
 * to quit. The driver keeps a reference to the TestRunner, which must therefore outlive it.
 */
#include "player/TestRunner.h"

#include <lua.hpp>

#include <exception>
#include <stdexcept>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/script/Call.h"
#include "player/TestRunner.lua.h"
#include "platform/script/Runtime.h"

namespace {

// Resumes the specs' coroutine at the end of every frame, so that a spec waiting n frames sees n
// whole frames (every component's update, late update and GUI pass) until it hands back the outcome.
class TestDriver : public engine::Component {
 public:
  TestDriver(TestRunner& runner, script::FunctionRef step) : runner_(runner), step_(std::move(step)) {}

  void start() override { startTask(drive()); }

 private:
  engine::Task drive() {
    // step_ is also the running flag: done() empties it, so the loop ends after the resume that
    // brought the outcome or the error.
    while (step_) {
      co_await engine::WaitForEndOfFrame{};
      resume();
    }
  }

  void resume() {
    try {
      script::Call c(step_);
      c.invoke(1);
      // No result, or nil, means the specs are still waiting; a number is the count of failures.
      if (c.results() < 1 || lua_isnil(c.state(), -1)) return;
      done(static_cast<int>(c.result<double>()));
    } catch (const std::exception& e) {
      engine::Log::error(std::string("luahost test: the runner failed: ") + e.what());
      done(std::nullopt);
    }
  }

  void done(std::optional<int> failures) {
    step_.reset();
    runner_.finish(failures);
    engine().requestQuit();
  }

  TestRunner& runner_;
  script::FunctionRef step_;
};

void pushOptions(lua_State* L, const TestSettings& s) {
  lua_createtable(L, 0, 4);
  lua_pushlstring(L, s.output.data(), s.output.size());
  lua_setfield(L, -2, "output");
  if (!s.junit.empty()) {
    lua_pushlstring(L, s.junit.data(), s.junit.size());
    lua_setfield(L, -2, "junit");
  }
  lua_pushnumber(L, s.limit);
  lua_setfield(L, -2, "limit");
  lua_createtable(L, static_cast<int>(s.specs.size()), 0);
  int i = 0;
  for (const std::string& spec : s.specs) {
    lua_pushlstring(L, spec.data(), spec.size());
    // Lua arrays start at 1, so i is raised before the store: the first spec becomes specs[1].
    lua_rawseti(L, -2, ++i);
  }
  lua_setfield(L, -2, "specs");
}

}  // namespace

bool TestRunner::start(script::Runtime& runtime) {
  lua_State* L = runtime.state();
  const int top = lua_gettop(L);
  try {
    // busted and its libraries come from the system's Lua folders, as under its own runner.
    lua_getglobal(L, "package");
    lua_pushlstring(L, runtime.defaultPath().data(), runtime.defaultPath().size());
    lua_setfield(L, -2, "path");
    lua_pop(L, 1);
    // This only compiles the script and leaves it on the stack, where pushOptions adds its single
    // argument above it.
    if (luaL_loadbuffer(L, luasource::TestRunner.data(), luasource::TestRunner.size(), "=luahost test") != 0)
      throw std::runtime_error(lua_tostring(L, -1));
    pushOptions(L, settings_);
    script::protectedCall(L, 1, 1);
    // The reference is taken while the function is still on the stack, since the next line drops
    // it.
    script::FunctionRef step = script::FunctionRef::at(L, -1);
    lua_settop(L, top);
    if (!step) throw std::runtime_error("the runner made no step function");
    engine::Engine::current()->createObject("TestRunner").addComponent<TestDriver>(*this, std::move(step));
    return true;
  } catch (const std::exception& e) {
    lua_settop(L, top);
    engine::Log::error(std::string("luahost test: busted did not start: ") + e.what());
    return false;
  }
}
