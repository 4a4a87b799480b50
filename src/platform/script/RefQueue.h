// The queue of references whose handles were dropped, freed by the runtime at its safe points.
// Handles may queue from any thread (a mutex guards the list); only the main thread flushes.
// Closing (when the runtime ends) makes every later queueing a no-op. A value taken again before its
// reference was freed gets that same reference back, so that a script reassigning a handful of
// functions in a loop holds a handful of references, not one per assignment.
#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct lua_State;

namespace script {

class RefQueue {
 public:
  explicit RefQueue(lua_State* L) : L_(L) {}
  // The runtime's state, null once closed.
  lua_State* state() const { return L_.load(std::memory_order_acquire); }
  void queue(int ref);
  // Takes ref out of the queue when it still waits there; true then (main thread).
  bool reclaim(int ref);
  // Frees every queued reference (main thread).
  void flush();
  void close();
  size_t pending() const;

  // Handles to the same Lua value share one reference while one of them lives (main thread only).
  // lastRef gets the reference the value was last given (0: none known), live or not.
  template <class Core>
  std::shared_ptr<Core> interned(const void* value, int& lastRef) {
    auto it = interned_.find(value);
    lastRef = it == interned_.end() ? 0 : it->second.ref;
    if (it == interned_.end()) return nullptr;
    return std::static_pointer_cast<Core>(it->second.core.lock());
  }
  void intern(const void* value, std::weak_ptr<void> core, int ref) {
    if (interned_.size() >= pruneAt_) {
      std::erase_if(interned_, [](auto& e) { return e.second.core.expired(); });
      pruneAt_ = interned_.size() * 2 + 64;
    }
    interned_[value] = {std::move(core), ref};
  }

 private:
  struct Interned {
    std::weak_ptr<void> core;
    int ref = 0;
  };
  std::unordered_map<const void*, Interned> interned_;
  size_t pruneAt_ = 64;
  mutable std::mutex mutex_;
  std::atomic<lua_State*> L_;  // read on every call through a handle: no lock
  std::unordered_set<int> pending_;
};

}  // namespace script
