// The work time of the last frames, in milliseconds, for the console's frame-time graph: a ring
// written once a frame by the engine. Main thread only.
#pragma once
#include <array>
#include <cstddef>

namespace engine {

class FrameTimes {
 public:
  static constexpr size_t KEPT = 300;

  void add(float milliseconds) {
    times_[next_] = milliseconds;
    next_ = (next_ + 1) % KEPT;
    if (count_ < KEPT) ++count_;
  }
  size_t count() const { return count_; }
  // The i-th of the frames kept, oldest first.
  float at(size_t i) const { return times_[(next_ + KEPT - count_ + i) % KEPT]; }

 private:
  std::array<float, KEPT> times_{};
  size_t next_ = 0;
  size_t count_ = 0;
};

}  // namespace engine
