// Components whose per-frame routines run many at a time: a pass hands each run of them that stand
// next to each other in its list to their batch, which makes their calls itself, in that order (the
// script behaviours, whose calls one loop in compiled Lua makes). Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/engine/Component.h"

namespace engine {

class PassBatch {
 public:
  virtual ~PassBatch() = default;
  // Runs the pass's routine (fixedUpdate, update or lateUpdate) of the components at slots[from..count),
  // the slots their passBatch() gave, in that order, each only while it is active, enabled and
  // started, as the frame would. Returns the position after the last one it went through: count, or
  // less when a routine changed what the batch or the frame reads; the frame then goes on by itself
  // (a component's work changed) or asks again from there.
  virtual size_t run(Component::Pass pass, const uint32_t* slots, size_t count, size_t from) = 0;
};

}  // namespace engine
