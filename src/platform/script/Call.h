// The call protocol for native callers of script functions: begin (remember the stack top), push the
// arguments, protected call, read results strictly, end (restore the stack). A script error or a
// result of the wrong kind throws engine::HostError carrying the script's message (with traceback).
// Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "platform/engine/HostError.h"
#include "platform/script/FfiCall.h"
#include "platform/script/Ref.h"
#include "platform/script/Value.h"

namespace script {

class Call {
 public:
  // Throws HostError when the handle is absent or its runtime is gone.
  explicit Call(const FunctionRef& fn);
  ~Call();
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  lua_State* state() const { return L_; }

  template <class T>
  Call& arg(const T& v) {
    script::push(L_, v);
    ++args_;
    return *this;
  }
  Call& arg(const Ref& ref) {
    ref.push(L_);
    ++args_;
    return *this;
  }
  Call& nil() {
    lua_pushnil(L_);
    ++args_;
    return *this;
  }
  // Counts an argument the caller pushed itself.
  Call& pushed() {
    ++args_;
    return *this;
  }

  // Protected call keeping `results` results (LUA_MULTRET for all).
  void invoke(int results = 1);

  // Number of results after invoke.
  int results() const;
  // Result i (from 1), strictly of kind T.
  template <class T>
  Bare<T> result(int i = 1) const {
    if (i < 1 || i > results()) throw engine::HostError("script call: missing result #" + std::to_string(i));
    int idx = base_ + i;
    if (!is<T>(L_, idx)) throw engine::HostError(resultError(idx, Value<Bare<T>>::expected(L_)));
    if (auto v = get<T>(L_, idx)) return std::move(*v);
    throw engine::HostError(resultError(idx, Value<Bare<T>>::expected(L_)));
  }

 private:
  std::string resultError(int idx, const std::string& expected) const;

  lua_State* L_;
  int top_;
  int base_ = 0;  // stack index below the first result
  int args_ = 0;
  bool invoked_ = false;
};

// Script errors that ended an outermost script call, one that native code made outside any script
// (an error inside a nested call goes on to the script around it, which may catch it).
uint64_t scriptErrorCount();

// Message handler for lua_pcall: the message with a traceback.
int tracebackHandler(lua_State* L);
// Protected call of the function below nargs arguments with tracebacks; throws HostError.
void protectedCall(lua_State* L, int nargs, int nresults);

// Script calls that native code made on this thread and that are still running. At 0, native code
// runs outside any script, where the runtime keeps tracebackHandler in the state's first stack slot
// (Runtime.cpp): a call made there names slot 1 as its message handler and pays nothing for it until
// an error happens. Inside a script slot 1 belongs to the running call; a nested call gets no handler
// and its error goes on to the script around it, which has one. Every native entry into scripts
// goes through scriptPcall, so the count is exact.
namespace detail {
inline constinit thread_local int scriptCallsRunning = 0;
}
inline bool outsideScripts() { return detail::scriptCallsRunning == 0; }
// The standing message handler's index for a call made here: slot 1 outside scripts, none inside.
inline int standingHandler() { return outsideScripts() ? 1 : 0; }
// lua_pcall, counted (lua_pcall always returns: the count cannot be left behind).
[[gnu::always_inline]] inline int scriptPcall(lua_State* L, int nargs, int nresults, int handler) {
  checkOutsideFfiCall();
  ++detail::scriptCallsRunning;
  const int status = lua_pcall(L, nargs, nresults, handler);
  --detail::scriptCallsRunning;
  return status;
}

// The protected call of callbacks. On a script error the message (with the traceback, see above) is
// taken off the stack, which is then as before the function was pushed, and thrown as HostError.
[[noreturn]] void throwCallError(lua_State* L);
// The same message, taken off the stack and returned, for callers that report rather than throw:
// no script sees such an error, so it counts as one that ended a call wherever it happened.
std::string takeCallError(lua_State* L);
// Pushes tracebackHandler below the function and its nargs arguments, for a call made inside a script
// that must have a handler of its own; returns its index, which the caller removes after the call.
[[gnu::cold]] int pushTracebackHandler(lua_State* L, int nargs);
// The message handler of a call whose error is reported, not passed on (a component's moment). A
// script that set the moment off (SetActive calling onEnable) never sees its error, so inside scripts
// the call brings a handler of its own: the report keeps its traceback and a debugger sees where the
// error was raised. The caller removes it after the call when it is not the standing slot 1.
inline int reportingHandler(lua_State* L, int nargs) { return outsideScripts() ? 1 : pushTracebackHandler(L, nargs); }
inline void callbackCall(lua_State* L, int nargs, int nresults) {
  if (scriptPcall(L, nargs, nresults, standingHandler()) != 0) [[unlikely]]
    throwCallError(L);
}

}  // namespace script
