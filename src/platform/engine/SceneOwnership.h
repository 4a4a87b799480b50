// How scene objects and components are owned: shared by the scene's lists (and by whoever holds one
// across a call), referred to weakly by event targets and tasks, freed by the frame's end.
//
// Rule: main thread only. Every ScenePtr and SceneWeak is made, copied and dropped on the thread that
// runs the engine, so the counts are plain integers, not atomics (destroying 100,000 behaviours took
// about six locked updates each, a third of the frame's end). A copy on a worker thread would race
// with the main thread and free an object too early or never: ThreadSanitizer reports such a race,
// and checked builds (LUAHOST_CHECKS) stop when an object is made or freed off the engine's thread.
#pragma once
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <utility>

#include "platform/engine/Recycled.h"

namespace engine {

inline constexpr __gnu_cxx::_Lock_policy kScenePolicy = __gnu_cxx::_S_single;
template <class T>
using ScenePtr = std::__shared_ptr<T, kScenePolicy>;
template <class T>
using SceneWeak = std::__weak_ptr<T, kScenePolicy>;
// The base of SceneObject and Component: shared_from_this() and weak_from_this() give the above.
template <class T>
using SceneShareable = std::__enable_shared_from_this<T, kScenePolicy>;

// A scene object or component in a recycled block.
template <class T, class... Args>
ScenePtr<T> makeScenePtr(Args&&... args) {
  return std::__allocate_shared<T, kScenePolicy>(Recycled<T>(), std::forward<Args>(args)...);
}

// The thread the running engine was made on. Checked builds stop when a scene object or component
// is made or freed on another one.
class SceneThread {
 public:
  static void claim() { owner_.store(std::this_thread::get_id(), std::memory_order_relaxed); }
  static void release() { owner_.store(std::thread::id(), std::memory_order_relaxed); }
  static void check() {
#ifdef LUAHOST_CHECKS
    const std::thread::id owner = owner_.load(std::memory_order_relaxed);
    if (owner != std::thread::id() && owner != std::this_thread::get_id()) {
      std::fputs("luahost: a scene object or component made or freed off the engine's thread\n", stderr);
      std::abort();
    }
#endif
  }

 private:
  static inline std::atomic<std::thread::id> owner_{};
};

}  // namespace engine
