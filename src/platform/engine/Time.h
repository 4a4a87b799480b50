// The engine clock: game time advanced per frame, real time since start-up, the fixed step.
// The real-time source can be replaced so that tests can step time by hand.
#pragma once
#include <cstdint>
#include <functional>

namespace engine {

class Time {
 public:
  Time();
  // Game time at the start of this frame, and the step to it from the previous frame, seconds.
  double time() const { return time_; }
  double deltaTime() const { return deltaTime_; }
  int64_t frameCount() const { return frameCount_; }
  double fixedDeltaTime() const { return fixedDeltaTime_; }
  void setFixedDeltaTime(double step) { fixedDeltaTime_ = step; }
  // Seconds of real time since the engine started; with a fixed clock, the game time of this frame.
  double realtimeSinceStartup() const;
  // A fixed clock advances by `step` seconds a frame whatever the wall clock does, so that runs with
  // the same inputs see the same times (and draw the same pictures). 0 goes back to the wall clock.
  void setFixedClock(double step) { fixedStep_ = step > 0 ? step : 0; }
  bool fixedClock() const { return fixedStep_ > 0; }
  // Replaces the real-time source (seconds since start-up), for tests.
  void setRealtimeSource(std::function<double()> source) { realtime_ = std::move(source); }

 private:
  friend class Engine;
  double time_ = 0;
  double deltaTime_ = 0;
  int64_t frameCount_ = 0;
  double fixedDeltaTime_ = 0.02;
  double fixedAccumulator_ = 0;
  double lastFrameReal_ = 0;
  double fixedStep_ = 0;
  std::function<double()> realtime_;
};

}  // namespace engine
