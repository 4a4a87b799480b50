// The call protocol for native callers of script functions: begin (remember the stack top), push the
// arguments, protected call, read results strictly, end (restore the stack). A script error or a
// result of the wrong kind throws engine::HostError carrying the script's message (with traceback).
// Main thread only.
#pragma once
#include <string>

#include "platform/engine/HostError.h"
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

// Message handler for lua_pcall: the message with a traceback.
int tracebackHandler(lua_State* L);
// Protected call of the function below nargs arguments with tracebacks; throws HostError.
void protectedCall(lua_State* L, int nargs, int nresults);

// The protected call of callbacks, which run every frame: no message handler, so no traceback. On a
// script error the message is taken off the stack (which is then as before the function was pushed)
// and thrown as HostError; it carries the script's position.
[[noreturn]] void throwCallError(lua_State* L);
// The same message, taken off the stack and returned, for callers that report rather than throw.
std::string takeCallError(lua_State* L);
inline void callbackCall(lua_State* L, int nargs, int nresults) {
  if (lua_pcall(L, nargs, nresults, 0) != 0) [[unlikely]]
    throwCallError(L);
}

}  // namespace script
