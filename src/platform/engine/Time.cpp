/*
 * Counts real seconds from construction on the steady clock, which system clock changes cannot
 * turn back.
 */
#include "platform/engine/Time.h"

#include <chrono>

namespace engine {

Time::Time() {
  auto start = std::chrono::steady_clock::now();
  realtime_ = [start] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
}

double Time::realtimeSinceStartup() const { return fixedStep_ > 0 ? lastFrameReal_ : realtime_(); }

}  // namespace engine
