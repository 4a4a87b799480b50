// The script wrapper behind native callbacks of one registered type (named `<Type>_Event`): a Lua
// function, optionally with a self table, called with exactly the type's arguments through the
// runtime's wrapper call protocol (platform/script/WrapperCall.h): a script error or a result of the
// wrong kind is thrown as engine::HostError with the script's message and position, the Lua stack as
// it was. Main thread only.
#pragma once
#include <memory>

#include "platform/script/WrapperCall.h"

namespace bridge {

template <class CB>
class DelegateEvent;

template <class Tag, class R, class... Args>
class DelegateEvent<script::Callback<Tag, R, Args...>> : public script::WrapperBase {
 public:
  using CB = script::Callback<Tag, R, Args...>;
  using Protocol = script::WrapperCall<CB>;
  using WrapperBase::WrapperBase;

  // A native callback over this wrapper with the call form it remembers.
  static CB over(const std::shared_ptr<DelegateEvent>& w) {
    return CB(w->callsWithSelf ? &Protocol::template call<true> : &Protocol::template call<false>, w);
  }

  R Call(Args... args) { return Protocol::template call<false>(*this, args...); }
  R CallWithSelf(Args... args) { return Protocol::template call<true>(*this, args...); }
};

}  // namespace bridge
