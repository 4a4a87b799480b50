// A lock over a few instructions' work, such as appending one log line: taking it is one
// exchange and giving it back one store, where a mutex costs two atomic operations and two calls.
// A waiter spins briefly, then yields.
#pragma once
#include <atomic>
#include <thread>

class SpinLock {
 public:
  void lock() {
    while (locked_.exchange(true, std::memory_order_acquire)) {
      for (int spins = 0; locked_.load(std::memory_order_relaxed); ++spins)
        if (spins > 64) std::this_thread::yield();
    }
  }
  void unlock() { locked_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> locked_{false};
};
