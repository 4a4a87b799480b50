// Log lines that one thread, the printer's owner (the game's), writes without taking a lock: it
// fills the buffer from the front and publishes each line's end with a release store; whoever holds
// the printer's lock takes the published bytes over into the shared buffers. The owner alone
// writes, and starts again at the front (under the lock) once everything is taken.
#pragma once
#include <atomic>
#include <cstddef>
#include <memory>
#include <string_view>

class PendingLines {
 public:
  // Small enough to stay in the owner's cache between takes: that, not the lock, is what a flood
  // of lines costs.
  static constexpr size_t Capacity = 64 << 10;

  // Owner only: room for n bytes after the published end, or null when they do not fit.
  char* room(size_t n) {
    const size_t end = end_.load(std::memory_order_relaxed);
    return Capacity - end >= n ? bytes_.get() + end : nullptr;
  }
  // Owner only: the n bytes at room() are a whole line now.
  void publish(size_t n) { end_.store(end_.load(std::memory_order_relaxed) + n, std::memory_order_release); }

  // Under the printer's lock (or from a crash handler, as best it can): what is published and not
  // taken yet.
  std::string_view untaken() const {
    const size_t end = end_.load(std::memory_order_acquire), taken = taken_.load(std::memory_order_acquire);
    return end > taken ? std::string_view(bytes_.get() + taken, end - taken) : std::string_view();
  }
  // Under the printer's lock: the first n untaken bytes are in the shared buffers now.
  void take(size_t n) { taken_.store(taken_.load(std::memory_order_relaxed) + n, std::memory_order_release); }
  // Under the printer's lock, on the owner: back to the front once all is taken. The end goes
  // first, so that a crash handler never sees taken bytes as untaken.
  void restartWhenTaken() {
    if (untaken().empty()) {
      end_.store(0, std::memory_order_release);
      taken_.store(0, std::memory_order_release);
    }
  }

 private:
  std::unique_ptr<char[]> bytes_ = std::make_unique_for_overwrite<char[]>(Capacity);
  std::atomic<size_t> end_{0}, taken_{0};
};
