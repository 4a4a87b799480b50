#include "platform/engine/ObjectHandle.h"

namespace engine {

Handle HandleTable::take() {
  HandleSlots& s = *slots_;
  if (s.free.empty()) {
    s.generations.push_back(1);
    return {static_cast<uint32_t>(s.generations.size() - 1), 1};
  }
  const uint32_t slot = s.free.back();
  s.free.pop_back();
  return {slot, s.generations[slot]};
}

void HandleTable::giveBack(uint32_t slot) {
  // A new generation: every handle of the old one stops naming anything.
  ++slots_->generations[slot];
  slots_->free.push_back(slot);
}

}  // namespace engine
