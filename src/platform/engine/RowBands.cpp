#include "platform/engine/RowBands.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {
namespace {

constexpr int MAX_THREADS = 8;
// A band of fewer rows is not worth handing over.
constexpr int MIN_BAND_ROWS = 16;
// Bands per thread: a thread that starts late, or is put off by the machine's other work, leaves its
// bands to the others instead of holding the picture up.
constexpr int BANDS_PER_THREAD = 4;
// How long a thread polls for work before it sleeps: about the gap between two loops of one
// picture, so that the second finds the helpers awake.
constexpr int SPINS = 600;

// The CPUs this process may run on (a process held to fewer than the machine has gets fewer helpers).
int threadsWanted() {
  static const int wanted = [] {
    int cpus = int(std::thread::hardware_concurrency());
#ifdef __linux__
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) cpus = CPU_COUNT(&set);
#endif
    return std::clamp(cpus, 1, MAX_THREADS);
  }();
  return wanted;
}

void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

// Threads claim bands from one counter; its high half holds the picture's number, so that a thread
// still on the last picture claims nothing of the next.
class Helpers {
 public:
  Helpers() {
    for (int t = 1; t < threadsWanted(); ++t) threads_.emplace_back([this] { serve(); });
  }
  ~Helpers() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  Helpers(const Helpers&) = delete;
  Helpers& operator=(const Helpers&) = delete;

  void run(int bands, int rows, const std::function<void(int, int)>& job) {
    std::lock_guard one(calling_);  // one picture at a time
    Picture picture;
    {
      std::lock_guard lock(mutex_);
      picture = current_ = {&job, rows, bands, current_.number + 1};
      done_.store(0, std::memory_order_relaxed);
      next_.store(uint64_t(picture.number) << 32, std::memory_order_release);
      published_.store(picture.number, std::memory_order_release);
    }
    wake_.notify_all();
    work(picture);
    for (int spin = 0; spin < SPINS && done_.load(std::memory_order_acquire) != bands; ++spin) relax();
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [&] { return done_.load(std::memory_order_acquire) == bands; });
  }

 private:
  struct Picture {
    const std::function<void(int, int)>* job = nullptr;
    int rows = 0, bands = 0;
    uint32_t number = 0;
  };

  // Claims and runs bands of the picture until none is left.
  void work(const Picture& picture) {
    for (;;) {
      uint64_t seen = next_.load(std::memory_order_acquire);
      do {
        if (seen >> 32 != picture.number || int(uint32_t(seen)) >= picture.bands) return;
      } while (!next_.compare_exchange_weak(seen, seen + 1, std::memory_order_acq_rel));
      const int band = int(uint32_t(seen));
      (*picture.job)(picture.rows * band / picture.bands, picture.rows * (band + 1) / picture.bands);
      if (done_.fetch_add(1, std::memory_order_acq_rel) + 1 == picture.bands) {
        std::lock_guard lock(mutex_);  // the caller may be between its test and its sleep
        finished_.notify_one();
      }
    }
  }

  void serve() {
    uint32_t seen = 0;
    for (;;) {
      for (int spin = 0; spin < SPINS && published_.load(std::memory_order_acquire) == seen; ++spin) relax();
      Picture picture;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return stopping_ || current_.number != seen; });
        if (stopping_) return;
        picture = current_;
      }
      seen = picture.number;
      work(picture);
    }
  }

  std::mutex calling_;
  std::mutex mutex_;
  std::condition_variable wake_, finished_;
  Picture current_;                      // under mutex_
  std::atomic<uint32_t> published_{0};   // current_.number, for polling without the lock
  std::atomic<uint64_t> next_{0};        // picture number, next band to claim
  std::atomic<int> done_{0};             // bands of the current picture finished
  bool stopping_ = false;
  std::vector<std::thread> threads_;  // last: they start once the rest is set up
};

}  // namespace

void forRowBands(int rows, const std::function<void(int first, int end)>& band) {
  const int bands = std::min(threadsWanted() * BANDS_PER_THREAD, rows / MIN_BAND_ROWS);
  if (bands <= 1 || threadsWanted() == 1) {
    band(0, rows);
    return;
  }
  static Helpers helpers;
  helpers.run(bands, rows, band);
}

}  // namespace engine
