// Holds the script runtime's collector while a result's tables are made: every table made is
// reachable from the list under way, so the collector's steps would only mark them again and again as
// the heap grows. What they allocate is not owed afterwards; the collector goes on at its own pace.
// A collector the scripts stopped themselves stays stopped.
#pragma once
#include <lua.hpp>

class CollectorPause {
 public:
  explicit CollectorPause(lua_State* L) : L_(L), running_(lua_gc(L, LUA_GCISRUNNING, 0) != 0) {
    if (running_) lua_gc(L_, LUA_GCSTOP, 0);
  }
  ~CollectorPause() {
    if (running_) lua_gc(L_, LUA_GCRESTART, 0);
  }
  CollectorPause(const CollectorPause&) = delete;
  CollectorPause& operator=(const CollectorPause&) = delete;

 private:
  lua_State* L_;
  bool running_;
};
