// The script wrapper behind native callbacks of one registered type (named `<Type>_Event`): a Lua
// function, optionally with a self table, called with exactly the type's arguments. Results are read
// strictly (numbers truncated toward zero, objects of exactly their type); a script error or a result
// of the wrong kind leaves the Lua stack as it was and is thrown as engine::HostError with the
// script's message and position. No traceback: a message handler would make every call half as
// slow again, and callbacks run often (every frame, every server frame). Main thread only.
#pragma once
#include <string>
#include <type_traits>

#include "platform/engine/HostError.h"
#include "platform/script/Call.h"
#include "platform/script/CallbackValue.h"

namespace bridge {

// Pushing one argument by its script kind.
template <class T>
void pushArg(lua_State* L, const T& v) {
  script::push(L, v);
}
inline void pushArg(lua_State* L, const engine::Bytes& bytes) { script::push(L, bytes); }
template <class T>
void pushArg(lua_State* L, const std::shared_ptr<T>& object) {
  script::pushObjectArg(L, object);
}

template <class CB>
class DelegateEvent;

template <class Tag, class R, class... Args>
class DelegateEvent<script::Callback<Tag, R, Args...>> : public script::WrapperBase {
 public:
  using CB = script::Callback<Tag, R, Args...>;
  using WrapperBase::WrapperBase;

  // A native callback over this wrapper with the call form it remembers.
  static CB over(const std::shared_ptr<DelegateEvent>& w) { return CB(w->callsWithSelf ? &callOn<true> : &callOn<false>, w); }

  R Call(Args... args) { return callOn<false>(*this, args...); }
  R CallWithSelf(Args... args) { return callOn<true>(*this, args...); }

 private:
  // Pushing numbers and flags does not fail (short of memory), so only other arguments need the
  // stack top remembered.
  static constexpr bool pushesCannotFail = (std::is_arithmetic_v<Args> && ...);

  template <bool WithSelf>
  static R callOn(script::WrapperBase& w, Args... args) {
    // The handles are read before the script runs: it may drop the last callback over this wrapper.
    const int ref = w.luaFunction.ref();
    if (ref <= 0) [[unlikely]]
      throw engine::HostError(std::string(CB::displayName()) + ": the script function was released");
    lua_State* L = w.luaState;
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    if constexpr (WithSelf) w.luaSelf.push(L);
    if constexpr (pushesCannotFail) {
      (pushArg(L, args), ...);
    } else {
      const int top = lua_gettop(L) - (WithSelf ? 2 : 1);
      try {
        (pushArg(L, args), ...);
      } catch (...) {  // an argument the runtime cannot show
        lua_settop(L, top);
        throw;
      }
    }
    constexpr int results = std::is_void_v<R> ? 0 : 1;
    constexpr int nargs = static_cast<int>(sizeof...(Args)) + (WithSelf ? 1 : 0);
    script::callbackCall(L, nargs, results);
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

  static R readResult(lua_State* L, int idx) {
    if (script::is<R>(L, idx))
      if (auto v = script::get<R>(L, idx)) return std::move(*v);
    throw engine::HostError(std::string(CB::displayName()) + ": the script function returned a " +
                            luaL_typename(L, idx) + ", " + script::Value<R>::expected(L) + " expected");
  }
};

}  // namespace bridge
