/*
 * Collects reference numbers in a set until flush passes them to luaL_unref. While a number waits,
 * reclaim can take it back; after close, queue ignores new ones.
 */
#include "platform/script/RefQueue.h"

#include <lua.hpp>

#include "platform/script/Ref.h"

namespace script {

void RefQueue::queue(int ref) {
  if (ref <= 0) return;
  std::lock_guard lock(mutex_);
  if (L_.load(std::memory_order_relaxed)) pending_.insert(ref);
}

bool RefQueue::reclaim(int ref) {
  std::lock_guard lock(mutex_);
  return pending_.erase(ref) > 0;
}

void RefQueue::flush() {
  std::unordered_set<int> refs;
  lua_State* L;
  {
    std::lock_guard lock(mutex_);
    // Emptied by a swap so that luaL_unref runs without the lock and other threads can queue
    // meanwhile.
    refs.swap(pending_);
    L = L_.load(std::memory_order_relaxed);
  }
  if (!L) return;
  for (int ref : refs) luaL_unref(L, LUA_REGISTRYINDEX, ref);
}

void RefQueue::close() {
  std::lock_guard lock(mutex_);
  L_.store(nullptr, std::memory_order_release);
  pending_.clear();
  Ref::countRelease();
}

size_t RefQueue::pending() const {
  std::lock_guard lock(mutex_);
  return pending_.size();
}

}  // namespace script
