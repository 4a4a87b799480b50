// How often each fast path was taken, per thread. The fast paths fall back to a slower way that gives
// the same results, so only these counts show that one stopped being taken: tests read them. The
// per-frame calls count their misses and the loop's entries instead, off the path a frame takes ten
// thousand times.
#pragma once
#include <cstdint>

namespace engine {

struct FastPathHits {
  uint64_t recycledBlocks = 0;   // scene blocks taken from a free list instead of the heap (Recycled.h)
  uint64_t boxesMadeAhead = 0;   // New and AddComponent answered by a box made ahead (SceneObject_lua.cpp)
  uint64_t framePlanMisses = 0;  // per-frame script calls without an up-to-date plan (FrameCall.h)
  uint64_t quickDestroys = 0;    // SceneObject.Destroy answered without a call into the runtime (SceneObject_lua.cpp)
  uint64_t frameLoopRuns = 0;    // entries into the Lua loop of a moment's script calls (FrameDispatch.h)
  uint64_t frameCallsOneByOne = 0;  // per-frame script callbacks called from C one at a time (LuaBehaviour.cpp)
};

inline constinit thread_local FastPathHits fastPathHits{};

}  // namespace engine
