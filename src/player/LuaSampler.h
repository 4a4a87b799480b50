// --profile-lua: LuaJIT's sampling profiler (jit.profile) over the game's scripts, written at the
// end as folded stacks, one line a stack from the outermost function in ("Main.lua:3;hero.lua:12 57"),
// the form flame-graph tools read. Samples are counted inside the VM by a profiler callback. Main
// thread only.
#pragma once
#include <string>

struct lua_State;

class LuaSampler {
 public:
  static constexpr int INTERVAL_MS = 1;

  // Starts sampling in the VM; false with error() set when jit.profile is not there.
  bool start(lua_State* L);
  bool started() const { return L_ != nullptr; }
  // Stops and writes the stacks; false with error() set when the file cannot be written in full.
  bool stopAndWrite(const std::string& file);
  const std::string& error() const { return error_; }

 private:
  lua_State* L_ = nullptr;
  int ref_ = 0;  // in the registry: {the counts by stack, the function that stops}
  std::string error_;
};
