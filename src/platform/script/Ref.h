// Host-side handles to a Lua function or table of a runtime: a reference number into the runtime's
// registry, shared by every copy of the handle and by every handle taken of the same value while one
// of them lives.
// A handle taken of a value is one claim on its reference, shared by the handle's copies; release()
// gives up that claim for every copy, so holders that took the value on their own keep it. Release is
// deferred: once the last claim is gone the reference is queued, and the runtime frees it at its next
// safe point on the main thread (Runtime::flushReleases). Copies may be dropped on any thread; a
// handle that outlives its runtime releases nothing.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/script/RefQueue.h"

struct lua_State;

namespace script {

class Ref {
 public:
  Ref() = default;
  // How often a reference number went out of use while handles still named it (a handle released
  // for every copy, a runtime closed). Whoever keeps a number aside from its handle checks against
  // this count that the number still names the same value. Starts at 1: a copy made at 0 never holds.
  // Releases are explicit removals by scripts, far too few to wrap 32 bits between two checks.
  static uint32_t releases() { return releases_.load(std::memory_order_relaxed); }
  static void countRelease() { releases_.fetch_add(1, std::memory_order_relaxed); }
  // The count's word, for compiled Lua that reads it between calls (FrameDispatch.lua).
  static const uint32_t* releaseCounter() {
    static_assert(sizeof(releases_) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);
    return reinterpret_cast<const uint32_t*>(&releases_);
  }
  // The reference number; 0 when absent or released. Inline: callbacks ask on every call.
  int ref() const { return claim_ && claim_->ref > 0 && claim_->queue->state() ? claim_->ref : 0; }
  // Present: a reference number greater than 0 in a runtime that still runs.
  bool valid() const { return ref() > 0; }
  explicit operator bool() const { return valid(); }
  // The state the handle belongs to (null when absent or the runtime is gone).
  lua_State* state() const;
  // Gives up this handle's claim for every copy (the reference is freed at the next safe point once
  // no other claim holds it).
  void release();
  // Drops this copy only.
  void reset() { claim_.reset(); }
  // Pushes the referenced value (nil when absent). Main thread only.
  void push(lua_State* L) const;

  // Same handle, both absent, or the same reference number (> 0) in the same state.
  friend bool operator==(const Ref& a, const Ref& b);

 protected:
  friend class SoleTableRef;
  // One reference of the registry, alive while a claim holds it.
  struct Core {
    std::shared_ptr<RefQueue> queue;
    int ref = 0;
    ~Core() { queue->queue(ref); }
  };
  // One taking of the value; the number and queue sit here so that a call reads them in one step.
  struct Claim {
    std::shared_ptr<Core> core;
    std::shared_ptr<RefQueue> queue;
    int ref = 0;
  };
  // Pops the value on top of the stack into a new claim (on the value's live reference, if any).
  static std::shared_ptr<Claim> take(lua_State* L);
  // A new claim on the same live reference (none when absent or released).
  static std::shared_ptr<Claim> claimAgain(const std::shared_ptr<Claim>& claim);
  std::shared_ptr<Claim> claim_;

 private:
  static inline std::atomic<uint32_t> releases_{1};
};

class FunctionRef : public Ref {
 public:
  FunctionRef() = default;
  // A handle to the function at idx; absent when the value is not a function.
  static FunctionRef at(lua_State* L, int idx);
};

class TableRef : public Ref {
 public:
  TableRef() = default;
  // A handle to the table at idx; absent when the value is not a table.
  static TableRef at(lua_State* L, int idx);
  // Raw integer-keyed stores of bytes as integers 0..255 at keys first, first+1, ...
  void setBytes(int first, const unsigned char* bytes, int count) const;
};

// A table handle with one holder: no copy shares its claim (what it hands out are claims of their
// own), so nobody else can release it and its reference number sits beside it, read without a trip
// to the claim. For components that call scripts with their table every frame. Main thread only.
class SoleTableRef {
 public:
  SoleTableRef() = default;
  SoleTableRef(const SoleTableRef&) = delete;
  SoleTableRef& operator=(const SoleTableRef&) = delete;
  // Takes a claim of its own on the table's reference.
  SoleTableRef& operator=(const TableRef& table);

  // The reference number; 0 when absent or the runtime is gone.
  int ref() const { return ref_ > 0 && queue_->state() ? ref_ : 0; }
  explicit operator bool() const { return ref() > 0; }
  // A handle of its own to the table (absent when this is).
  TableRef get() const;
  void push(lua_State* L) const;
  // Gives up the claim (the reference is freed at the next safe point once no other claim holds it).
  void reset();

 private:
  int ref_ = 0;
  const RefQueue* queue_ = nullptr;  // kept alive by the claim
  std::shared_ptr<Ref::Claim> claim_;
};

}  // namespace script
