// Calls that the decode worker must not make itself: a callback built over a script function runs on
// the main thread, so the worker posts it and waits until Misc's per-frame routine has run it.
//
// Threads: one call at a time (there is one job). The worker stores the call and then `state_` 1; the
// main thread runs it only after seeing 1, stores the failure text and then 2; the worker reads the
// text only after seeing 2. A call still waiting when every component has
// cleared the worker registration is withdrawn.
#pragma once
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>

#include "platform/script/Callback.h"

class MiscMainThread {
 public:
  // cb itself when none of its entries is a script function; else a native callback whose every call
  // runs cb on the main thread.
  template <class Tag, class R, class... Args>
  static script::Callback<Tag, R, Args...> wrap(script::Callback<Tag, R, Args...> cb) {
    bool scripted = false;
    for (const auto& entry : cb.entries()) scripted = scripted || entry.wrapper != nullptr;
    if (!scripted) return cb;
    return script::Callback<Tag, R, Args...>([cb](Args... args) -> R {
      if constexpr (std::is_void_v<R>) {
        post([&] { cb(args...); });
      } else {
        std::optional<R> result;
        post([&] { result.emplace(cb(args...)); });
        return std::move(*result);
      }
    });
  }

  // Worker: runs call on the main thread and waits; its failure is thrown here as engine::HostError.
  // On the main thread itself (the bundle reader also runs there) the call runs at once.
  static void post(const std::function<void()>& call);
  // Marks the calling thread as the main thread (Misc.init runs there).
  static void setMainThread() { mainThread_ = std::this_thread::get_id(); }
  // Main thread: runs the call that waits, if any.
  static void runPending();

 private:
  static constexpr int IDLE = 0, POSTED = 1, DONE = 2, RUNNING = 3;
  static inline std::atomic<int> state_{IDLE};
  static inline const std::function<void()>* call_ = nullptr;
  static inline std::optional<std::string> failure_;
  static inline std::thread::id mainThread_;
};
