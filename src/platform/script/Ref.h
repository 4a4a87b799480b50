// Host-side handles to a Lua function or table of a runtime: a reference number into the runtime's
// registry, shared by every copy of the handle and by every handle taken of the same value while one
// of them lives.
// Release is deferred: dropping the last copy (or release()) queues the reference, and the runtime
// frees it at its next safe point on the main thread (Runtime::flushReleases). Copies may be dropped
// on any thread; a handle that outlives its runtime releases nothing.
#pragma once
#include <memory>

#include "platform/script/RefQueue.h"

struct lua_State;

namespace script {

class Ref {
 public:
  Ref() = default;
  // The reference number; 0 when absent or released. Inline: callbacks ask on every call.
  int ref() const { return core_ && core_->ref > 0 && core_->queue->state() ? core_->ref : 0; }
  // Present: a reference number greater than 0 in a runtime that still runs.
  bool valid() const { return ref() > 0; }
  explicit operator bool() const { return valid(); }
  // The state the handle belongs to (null when absent or the runtime is gone).
  lua_State* state() const;
  // Hands the reference back to the runtime for every copy (freed at the next safe point).
  void release();
  // Drops this copy only.
  void reset() { core_.reset(); }
  // Pushes the referenced value (nil when absent). Main thread only.
  void push(lua_State* L) const;

  // Same handle, both absent, or the same reference number (> 0) in the same state.
  friend bool operator==(const Ref& a, const Ref& b);

 protected:
  struct Core {
    std::shared_ptr<RefQueue> queue;
    int ref = 0;
    ~Core() { queue->queue(ref); }
  };
  // Pops the value on top of the stack into a new reference.
  static std::shared_ptr<Core> take(lua_State* L);
  std::shared_ptr<Core> core_;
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

}  // namespace script
