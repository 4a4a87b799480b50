// Hands a result to a script callback from a per-frame (or fixed-step) routine. A callback that
// raises must not take the frame down: its failure is logged and the call counts as over.
#pragma once
#include <exception>
#include <string>

#include "platform/engine/Log.h"

namespace engine {

// Calls f; a failure is logged, at error level as "<tag>: message" when a tag is given, else as an
// exception.
template <class F>
void callGuarded(F&& f, const char* tag = nullptr) {
  try {
    f();
  } catch (const std::exception& e) {
    if (tag) Log::error(std::string(tag) + ": " + e.what());
    else Log::write(LogLevel::Exception, e.what());
  }
}

// A job's result: the callback and its arguments are copies, since the callback may start the next
// job, which replaces the fields they came from.
template <class F, class... A>
void deliver(const F& callback, A... args) {
  if (!callback) return;
  F copy = callback;
  callGuarded([&] { copy(args...); });
}

}  // namespace engine
