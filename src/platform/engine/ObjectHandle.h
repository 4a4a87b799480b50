// Object handles: a slot and a generation that name a scene object or component while it is in the
// scene, so that a script's reference to it holds no share of it, needs no finalizer, and learns that
// the object was destroyed from one comparison. The slot is taken on first use and given back when
// the object is destroyed or freed; a given-back slot names the next object with a new generation.
// Main thread only.
#pragma once
#include <cstdint>
#include <vector>

namespace engine {

struct Handle {
  uint32_t slot = 0;  // 0: names nothing
  uint32_t generation = 0;
  bool operator==(const Handle&) const = default;
};

struct HandleSlots {
  std::vector<uint32_t> generations{0};  // slot 0 is never handed out
  std::vector<uint32_t> free;
};

class HandleTable {
 public:
  // Whether h still names the object it was taken for.
  static bool live(Handle h) {
    const std::vector<uint32_t>& g = slots_->generations;
    return h.slot != 0 && h.slot < g.size() && g[h.slot] == h.generation;
  }
  static Handle take();
  static void giveBack(uint32_t slot);
  static uint32_t generationOf(uint32_t slot) { return slots_->generations[slot]; }

 private:
  // Never destroyed: objects held by statics are freed after the table would be.
  static inline HandleSlots* const slots_ = new HandleSlots();
};

// The handle of one object: taken when first asked for, given back once. Only the slot is kept: while
// the object holds it, the table's generation of the slot is the object's.
class ObjectHandle {
 public:
  ObjectHandle() = default;
  ObjectHandle(const ObjectHandle&) = delete;
  ObjectHandle& operator=(const ObjectHandle&) = delete;
  ~ObjectHandle() { release(); }

  Handle get() {
    if (slot_ == 0) slot_ = HandleTable::take().slot;
    return {slot_, HandleTable::generationOf(slot_)};
  }
  void release() {
    if (slot_ == 0) return;
    HandleTable::giveBack(slot_);
    slot_ = 0;
  }

 private:
  uint32_t slot_ = 0;
};

}  // namespace engine
