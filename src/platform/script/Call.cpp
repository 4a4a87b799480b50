#include "platform/script/Call.h"

#include "platform/engine/Engine.h"
#include "platform/script/DebugTaps.h"
#include "platform/script/Runtime.h"

namespace script {
namespace {

uint64_t outermostErrors = 0;

// After a failed protected call, its message on top of the stack: counts an error that ended the
// call (no script around it will see it), and puts it on screen.
void countError(lua_State* L) {
  ++outermostErrors;
  size_t n = 0;
  const char* text = lua_tolstring(L, -1, &n);
  if (engine::Engine* e = engine::Engine::current()) e->errorNotice().record(text ? std::string_view(text, n) : "script error");
}

}  // namespace

uint64_t scriptErrorCount() { return outermostErrors; }

int tracebackHandler(lua_State* L) {
  const char* msg = lua_tostring(L, 1);
  if (!msg) {
    // An error value that is no string: its tostring, if any.
    if (luaL_callmeta(L, 1, "__tostring") && lua_isstring(L, -1)) msg = lua_tostring(L, -1);
    else msg = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
  }
  // The raising frame is still on the stack here, and nowhere after.
  if (debugTaps.errorRaised) [[unlikely]]
    debugTaps.errorRaised(debugTaps.context, L, msg);
  luaL_traceback(L, L, msg, 1);
  return 1;
}

void protectedCall(lua_State* L, int nargs, int nresults) {
  const int handler = outsideScripts() ? 1 : pushTracebackHandler(L, nargs);
  const int status = scriptPcall(L, nargs, nresults, handler);
  if (handler != 1) lua_remove(L, handler);
  if (status != 0) {
    if (outsideScripts()) countError(L);
    std::string message = lua_isstring(L, -1) ? lua_tostring(L, -1) : "script error";
    lua_pop(L, 1);
    throw engine::HostError(message);
  }
}

static std::string takeMessage(lua_State* L) {
  size_t n = 0;
  const char* s = lua_tolstring(L, -1, &n);
  std::string message = s ? std::string(s, n) : std::string("(error object is a ") + luaL_typename(L, -1) + " value)";
  lua_pop(L, 1);
  return message;
}

std::string takeCallError(lua_State* L) {
  countError(L);
  return takeMessage(L);
}

void throwCallError(lua_State* L) {
  if (outsideScripts()) countError(L);
  throw engine::HostError(takeMessage(L));
}

int pushTracebackHandler(lua_State* L, int nargs) {
  const int at = lua_gettop(L) - nargs;
  lua_pushcfunction(L, tracebackHandler);
  lua_insert(L, at);
  return at;
}

Call::Call(const FunctionRef& fn) : L_(fn.state()) {
  if (!L_ || !fn.valid()) throw engine::HostError("script call: the function handle is absent or released");
  top_ = lua_gettop(L_);
  fn.push(L_);
}

Call::~Call() { lua_settop(L_, top_); }

void Call::invoke(int results) {
  if (invoked_) throw engine::HostError("script call: invoked twice");
  invoked_ = true;
  // Results replace the function and its arguments, so the first lands at top_ + 1.
  base_ = top_;
  protectedCall(L_, args_, results);
}

int Call::results() const { return invoked_ ? lua_gettop(L_) - base_ : 0; }

std::string Call::resultError(int idx, const std::string& expected) const {
  return "script call: result #" + std::to_string(idx - base_) + " is a " + luaL_typename(L_, idx) + ", " +
         expected + " expected";
}

}  // namespace script
