// The worker thread of a class that runs one job at a time for the whole process: started on the
// first request, it sleeps POLL_MS (or until the next request wakes it), looks at the class's state
// word and runs the job it finds. The
// class derives from PollingWorker<itself>, so that each such class has a registration of its own,
// and names its jobs for the run's profile in a `static constexpr const char* JOB_NAME`.
//
// Threads: `thread` holds the live worker's number (0: none); it is written on the main thread and
// only read by workers. retire() clears it, and a retired worker ends after its sleep or its current
// job. A request made before the retirement that no worker has taken yet is still run by the retired
// worker, unless a successor is registered (it runs it then): a request is never left half-way, with
// its state word set and nobody to serve it. A later request starts a successor while the retired
// worker may still be asleep, so a job is run under the claim: two workers never run the same job.
// PollingWorkers::stopAll (at quit) stops the workers of every class and waits for them: no job is
// taken any more, a job under way ends first (stopping() tells a long one to give up), and nothing
// that a worker touches is destroyed under it.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/engine/Trace.h"

namespace engine {

// The classes whose workers have started, for stopping them all (main thread).
class PollingWorkers {
 public:
  // Stops every worker and waits until none runs, at most `bound`; true when none runs any more.
  static bool stopAll(std::chrono::milliseconds bound) {
    for (const Registered& r : classes_) r.stop();
    const auto until = std::chrono::steady_clock::now() + bound;
    while (running() > 0) {
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // Workers whose loop still runs, of every class.
  static int32_t running() {
    int32_t n = 0;
    for (const Registered& r : classes_) n += r.running();
    return n;
  }

 private:
  template <class>
  friend class PollingWorker;
  struct Registered {
    void (*stop)();
    int32_t (*running)();
  };
  static inline std::vector<Registered> classes_;
};

template <class Owner>
class PollingWorker {
 public:
  static constexpr int POLL_MS = 10;

  static inline std::atomic<uint32_t> thread{0};

  // Workers whose loop is running (retired ones included until they notice).
  static int32_t runningWorkers() { return workers_.load(std::memory_order_acquire); }
  // True from a stop until the next request: a job under way may give up early.
  static bool stopping() { return stopping_.load(std::memory_order_acquire); }

 protected:
  // Starts a worker unless one is registered (main thread). On the worker, one Context lives as long
  // as the worker; after each sleep, pending() is asked and, when it holds, asked again under the
  // claim before run() (or run(context)) does the job and stores its outcome. Throws what
  // std::thread throws, with the registration undone.
  template <class Context = std::nullptr_t, class Pending, class Run>
  static void startPolling(Pending pending, Run run) {
    stopping_.store(false, std::memory_order_release);
    if (thread.load(std::memory_order_acquire) != 0) {
      wake();
      return;
    }
    if (!registered_) {
      PollingWorkers::classes_.push_back({&stop, &runningWorkers});
      registered_ = true;
    }
    uint32_t self = next_.fetch_add(1, std::memory_order_relaxed) + 1;
    thread.store(self, std::memory_order_release);
    try {
      std::thread([self, pending, run]() mutable { loop<Context>(self, pending, run); }).detach();
    } catch (...) {
      thread.store(0, std::memory_order_release);
      throw;
    }
  }

  static void retire() { thread.store(0, std::memory_order_release); }

 private:
  static void stop() {
    stopping_.store(true, std::memory_order_release);
    retire();
    wake();
  }

  // Never destroyed: a worker still asleep at exit must not wait on a destroyed condition.
  struct Wake {
    std::mutex lock;
    std::condition_variable condition;
    bool woken = false;
  };
  static Wake& wakeState() {
    static Wake* wake = new Wake();
    return *wake;
  }
  static void wake() {
    Wake& w = wakeState();
    {
      std::lock_guard<std::mutex> lock(w.lock);
      w.woken = true;
    }
    w.condition.notify_all();
  }
  static void nap() {
    Wake& w = wakeState();
    std::unique_lock<std::mutex> lock(w.lock);
    w.condition.wait_for(lock, std::chrono::milliseconds(POLL_MS), [&] { return w.woken; });
    w.woken = false;
  }

  template <class Context, class Pending, class Run>
  static void loop(uint32_t self, Pending& pending, Run& run) {
    workers_.fetch_add(1, std::memory_order_acq_rel);
    {
      [[maybe_unused]] Context context{};
      for (bool mine = true; mine;) {
        nap();
        mine = thread.load(std::memory_order_acquire) == self;
        // Retired: the next job is the successor's; with none, a request still waiting is served.
        if (!mine && (thread.load(std::memory_order_acquire) != 0 || stopping())) break;
        if (!pending()) continue;
        if (claimed_.exchange(true, std::memory_order_acq_rel)) continue;
        // Seen again under the claim: another worker may have finished it meanwhile.
        if (pending() && !stopping()) {
          static const trace::Name JOB = trace::name(Owner::JOB_NAME);
          trace::Span span(JOB);
          if constexpr (std::is_invocable_v<Run&, Context&>) run(context);
          else run();
        }
        claimed_.store(false, std::memory_order_release);
      }
    }
    workers_.fetch_sub(1, std::memory_order_acq_rel);
  }

  static inline bool registered_ = false;  // main thread
  static inline std::atomic<bool> stopping_{false};
  static inline std::atomic<uint32_t> next_{0};
  static inline std::atomic<int32_t> workers_{0};
  static inline std::atomic<bool> claimed_{false};
};

}  // namespace engine
