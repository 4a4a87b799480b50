// A box collider: an axis-aligned box in world space that takes part in collisions and in pointer
// picking. The stand-in's camera looks along +z with one world unit per screen unit, so the pointer
// is over a collider when its screen point lies inside the box's x/y extent. Main thread only.
#pragma once
#include <atomic>

#include "platform/engine/Component.h"
#include "platform/engine/Vector.h"

namespace engine {

class Collider : public Component {
 public:
  Collider() { live_.fetch_add(1, std::memory_order_relaxed); }
  ~Collider() override { live_.fetch_sub(1, std::memory_order_relaxed); }
  // Colliders alive in the process, in any scene. While there are none, a fixed step skips its walk
  // over the scene (PhysicsMessages::step): every way of making a collider must count here.
  static int live() { return live_.load(std::memory_order_relaxed); }

  const Vector3& center() const { return center_; }
  void setCenter(const Vector3& center) { center_ = center; }
  const Vector3& size() const { return size_; }
  void setSize(const Vector3& size) { size_ = size; }

  bool containsScreenPoint(Vector2 point) const;
  bool overlaps(const Collider& other) const;
  // The centre of the box two overlapping colliders share.
  Vector3 contactPoint(const Collider& other) const;
  // The face nearest the camera, for choosing the topmost collider under the pointer.
  float nearZ() const;

 private:
  friend class PhysicsMessages;
  Vector3 center_;
  Vector3 size_{1, 1, 1};
  Vector3 lastCenter_;  // at the previous fixed step, for velocities
  bool stepped_ = false;
  static inline std::atomic<int> live_{0};
};

}  // namespace engine
