#include "platform/script/RefQueue.h"

#include <lua.hpp>

namespace script {

lua_State* RefQueue::state() const {
  std::lock_guard lock(mutex_);
  return L_;
}

void RefQueue::queue(int ref) {
  if (ref <= 0) return;
  std::lock_guard lock(mutex_);
  if (L_) pending_.push_back(ref);
}

void RefQueue::flush() {
  std::vector<int> refs;
  lua_State* L;
  {
    std::lock_guard lock(mutex_);
    refs.swap(pending_);
    L = L_;
  }
  if (!L) return;
  for (int ref : refs) luaL_unref(L, LUA_REGISTRYINDEX, ref);
}

void RefQueue::close() {
  std::lock_guard lock(mutex_);
  L_ = nullptr;
  pending_.clear();
}

size_t RefQueue::pending() const {
  std::lock_guard lock(mutex_);
  return pending_.size();
}

}  // namespace script
