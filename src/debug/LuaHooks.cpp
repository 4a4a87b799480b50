#include "debug/LuaHooks.h"

#include <lua.hpp>

#include <cstring>

#include "debug/LuaInspector.h"
#include "platform/script/FrameDispatch.h"

namespace debug {
namespace {

// The one attached instance: a hook is a plain function of the VM.
LuaHooks* active = nullptr;

int depthOf(lua_State* L) {
  lua_Debug ar;
  int depth = 0;
  while (lua_getstack(L, depth, &ar)) ++depth;
  return depth;
}

// jit.status() of the state, read through the loaded modules (a script may have replaced the global).
bool jitIsOn(lua_State* L) {
  const int top = lua_gettop(L);
  bool on = false;
  // Raw reads: a script's metatable must not run (and raise) in the host's own frames.
  lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
  if (lua_istable(L, -1)) {
    lua_pushliteral(L, "jit");
    lua_rawget(L, -2);
    if (lua_istable(L, -1)) {
      lua_pushliteral(L, "status");
      lua_rawget(L, -2);
      if (lua_isfunction(L, -1) && lua_pcall(L, 0, 1, 0) == 0) on = lua_toboolean(L, -1);
    }
  }
  lua_settop(L, top);
  return on;
}

}  // namespace

LuaHooks::LuaHooks(Breakpoints& breakpoints, OnStop onStop, OnNote onNote)
    : breakpoints_(breakpoints),
      onStop_(std::move(onStop)),
      onNote_(std::move(onNote)),
      caught_([this](lua_State* L, const char* message) { stopAtError(L, message); }) {}

LuaHooks::~LuaHooks() { detach(); }

void LuaHooks::attach(lua_State* L) {
  detach();
  L_ = L;
  active = this;
  caught_.attach(L);
  update();
}

void LuaHooks::detach() {
  if (!L_) return;
  caught_.detach();
  step_ = Step::None;
  if (hooked_) {
    lua_sethook(L_, nullptr, 0, 0);
    hooked_ = false;
    setJit(jitWasOn_);
  }
  L_ = nullptr;
  if (active == this) active = nullptr;
}

void LuaHooks::setJit(bool on) {
  if (on) {
    luaJIT_setmode(L_, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_ON);
  } else {
    luaJIT_setmode(L_, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
    luaJIT_setmode(L_, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_FLUSH);  // compiled code would run past the hook
  }
}

void LuaHooks::update() {
  if (!L_) return;
  const bool want = !breakpoints_.empty() || step_ != Step::None;
  if (want == hooked_) return;
  if (want) {
    jitWasOn_ = jitIsOn(L_);
    setJit(false);
    lua_sethook(L_, &LuaHooks::lineHook, LUA_MASKLINE, 0);
  } else {
    lua_sethook(L_, nullptr, 0, 0);
    if (jitWasOn_) setJit(true);
  }
  hooked_ = want;
}

void LuaHooks::step(Step kind, lua_State* from) {
  step_ = kind;
  stepState_ = from;
  stepDepth_ = from ? depthOf(from) : 0;
  update();
}

void LuaHooks::stopStepping() {
  step_ = Step::None;
  update();
}

void LuaHooks::lineHook(lua_State* L, lua_Debug* ar) {
  if (active) active->onLine(L, ar);
}

void LuaHooks::onLine(lua_State* L, lua_Debug* ar) {
  if (busy_) return;
  // The host's loop of a frame's callbacks is no script to step through: a step goes on to the next
  // callback, as from one call made from C to the next.
  if (step_ != Step::None && lua_getinfo(L, "S", ar) && std::strcmp(ar->source, script::FrameDispatch::CHUNK) == 0) return;
  switch (step_) {
    case Step::None: break;
    case Step::In: return stop({L, 0, "step", "", 0});
    case Step::Pause: return stop({L, 0, "pause", "", 0});
    case Step::Over:
    case Step::Out:
      // Another coroutine is not the stepped code; a return below the stepped frame is.
      if (L == stepState_) {
        const int depth = depthOf(L);
        if (step_ == Step::Over ? depth <= stepDepth_ : depth < stepDepth_) return stop({L, 0, "step", "", 0});
      }
      break;
  }
  if (!breakpoints_.anyOnLine(ar->currentline)) return;
  if (!lua_getinfo(L, "S", ar) || ar->source[0] != '@') return;
  Breakpoint* b = breakpoints_.find(ar->source + 1, ar->currentline);
  if (!b || !b->problem.empty()) return;
  if (!b->condition.empty()) {
    std::string error;
    busy_ = true;
    const bool pass = LuaInspector::condition(L, b->condition, error);
    busy_ = false;
    if (!error.empty()) onNote_("breakpoint condition at " + std::string(ar->source + 1) + ":" +
                                std::to_string(ar->currentline) + " raised: " + error);
    if (!pass) return;
  }
  if (!b->hit.passes(++b->hits)) return;
  stop({L, 0, "breakpoint", "", b->id});
}

void LuaHooks::setExceptionStops(bool all, bool uncaught) {
  stopAll_ = all;
  stopUncaught_ = uncaught;
  caught_.set(all);
}

void LuaHooks::errorRaised(lua_State* L, const char* message) {
  if (stopAll_ || stopUncaught_) stopAtError(L, message);
}

void LuaHooks::stopAtError(lua_State* L, const char* message) {
  if (busy_ || !L_) return;
  // Level 0 is the message handler; the error belongs to the first script function above it (the
  // stand-ins of pcall and xpcall are not the script's).
  int level = 1;
  lua_Debug ar;
  for (int l = 1; lua_getstack(L, l, &ar); ++l) {
    lua_getinfo(L, "S", &ar);
    if (*ar.what != 'C' && std::strcmp(ar.source, CaughtErrors::CHUNK_NAME) != 0) {
      level = l;
      break;
    }
  }
  stop({L, level, "exception", message ? message : "script error", 0});
}

void LuaHooks::stop(Stop s) {
  step_ = Step::None;
  busy_ = true;
  onStop_(s);  // returns when the client resumes; it may have set a new step
  busy_ = false;
  update();
}

}  // namespace debug
