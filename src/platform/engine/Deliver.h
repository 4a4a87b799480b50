// Hands a result to a script callback from a per-frame routine. A callback that raises must not take
// the frame down: its failure is logged and the job counts as over. The callback and its arguments
// are copies, since the callback may start the next job, which replaces the fields they came from.
#pragma once
#include <exception>

#include "platform/engine/Log.h"

namespace engine {

template <class F, class... A>
void deliver(const F& callback, A... args) {
  if (!callback) return;
  F copy = callback;
  try {
    copy(args...);
  } catch (const std::exception& e) {
    Log::write(LogLevel::Exception, e.what());
  }
}

}  // namespace engine
