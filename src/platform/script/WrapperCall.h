// The call protocol of script wrappers, the one way native code calls a script function through a
// callback: the function (and, in the self form, the self table) pushed from handles read before the
// script runs, since the script may drop the last callback over the wrapper; then the arguments and
// a protected call with the runtime's standing message handler (Call.h), so that an error carries
// its traceback at no cost to the calls that succeed. Results are read strictly (numbers truncated toward zero, objects of exactly
// their type). Main thread only.
#pragma once
#include <lua.hpp>

#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/engine/HostError.h"
#include "platform/script/Call.h"
#include "platform/script/Callback.h"
#include "platform/script/CallbackValue.h"

namespace script {

// Pushes the wrapper's function and, in the self form, its self; false, with nothing pushed, when the
// function was released.
[[gnu::always_inline]] inline bool pushCallee(const WrapperBase& w, bool withSelf) {
  const int ref = w.luaFunction.ref();
  if (ref <= 0) [[unlikely]]
    return false;
  lua_rawgeti(w.luaState, LUA_REGISTRYINDEX, ref);
  if (withSelf) w.luaSelf.push(w.luaState);
  return true;
}

// One argument by its script kind; object handles by exactly their type (a byte buffer is a
// Std.ByteArray, not a handle).
template <class T>
void pushCallbackArg(lua_State* L, const T& v) {
  push(L, v);
}
inline void pushCallbackArg(lua_State* L, const engine::Bytes& bytes) { push(L, bytes); }
template <class T>
void pushCallbackArg(lua_State* L, const std::shared_ptr<T>& object) {
  pushObjectArg(L, object);
}

// The call forms of wrappers of callback type CB: a script error or a result of the wrong kind leaves
// the stack as it was and is thrown as HostError with the script's message.
template <class CB>
struct WrapperCall;

template <class Tag, class R, class... Args>
struct WrapperCall<Callback<Tag, R, Args...>> {
  using CB = Callback<Tag, R, Args...>;

  template <bool WithSelf>
  static R call(WrapperBase& w, Args... args) {
    if (!pushCallee(w, WithSelf)) [[unlikely]]
      throw engine::HostError(std::string(CB::displayName()) + ": the script function was released");
    lua_State* L = w.luaState;
    if constexpr (pushesCannotFail) {
      (pushCallbackArg(L, args), ...);
    } else {
      const int top = lua_gettop(L) - (WithSelf ? 2 : 1);
      try {
        (pushCallbackArg(L, args), ...);
      } catch (...) {  // an argument the runtime cannot show
        lua_settop(L, top);
        throw;
      }
    }
    constexpr int results = std::is_void_v<R> ? 0 : 1;
    constexpr int nargs = static_cast<int>(sizeof...(Args)) + (WithSelf ? 1 : 0);
    callbackCall(L, nargs, results);
    if constexpr (!std::is_void_v<R>) {
      const int at = lua_gettop(L);  // the one result
      struct Restore {  // also when the result is of the wrong kind
        lua_State* L;
        int top;
        ~Restore() { lua_settop(L, top); }
      } restore{L, at - 1};
      return readResult(L, at);
    }
  }

 private:
  // Numbers and flags push without failing (short of memory): only other arguments need the stack
  // top remembered.
  static constexpr bool pushesCannotFail = (std::is_arithmetic_v<Args> && ...);

  static R readResult(lua_State* L, int idx) {
    if (is<R>(L, idx))
      if (auto v = get<R>(L, idx)) return std::move(*v);
    throw engine::HostError(std::string(CB::displayName()) + ": the script function returned a " +
                            luaL_typename(L, idx) + ", " + Value<R>::expected(L) + " expected");
  }
};

}  // namespace script
