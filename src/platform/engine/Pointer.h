// The pointer (a touch or the mouse) as the engine sees it each frame: its screen position, whether
// it is held, and whether it went down or up this frame. Tests and the player drive it with a
// scripted sequence of presses, moves and releases, each due at a given frame. Main thread only.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/engine/Vector.h"

namespace engine {

struct PointerStep {
  enum class Action { Press, Move, Release };
  int64_t frame = 0;  // applied at the start of this frame (or the next one, when it is past)
  Action action = Action::Move;
  Vector2 position;
  bool hasPosition = true;  // a release may keep the current position
};

// The FRAME of a scripted step ("12" of "12:press:..."): a whole number from 0; none otherwise.
std::optional<int64_t> parseStepFrame(std::string_view text);

// "FRAME:press:X,Y", "FRAME:move:X,Y", "FRAME:release" or "FRAME:release:X,Y"; none when malformed.
std::optional<PointerStep> parsePointerStep(std::string_view text);

class Pointer {
 public:
  // Queues a step; steps of one frame apply in the order they were queued.
  void schedule(const PointerStep& step);
  // Shorthands that take effect at the start of the next frame.
  void press(Vector2 at) { schedule({0, PointerStep::Action::Press, at}); }
  void moveTo(Vector2 at) { schedule({0, PointerStep::Action::Move, at}); }
  void release() { schedule({0, PointerStep::Action::Release, {}, false}); }
  size_t pendingSteps() const { return steps_.size(); }

  // Called by the frame loop before any component runs.
  void advance(int64_t frame);

  Vector2 position() const { return position_; }
  // The position as the 3D screen point handed to scripts (z = 0).
  Vector3 screenPosition() const { return {position_.x, position_.y, 0}; }
  Vector2 delta() const { return delta_; }
  bool held() const { return held_; }
  bool pressedThisFrame() const { return pressed_; }
  bool releasedThisFrame() const { return released_; }

 private:
  void apply(const PointerStep& step);

  std::vector<PointerStep> steps_;  // sorted by frame, stable
  Vector2 position_;
  Vector2 delta_;
  bool held_ = false;
  bool pressed_ = false;
  bool released_ = false;
};

}  // namespace engine
