// What a component implements to hear the physics messages of its object's collider: pointer
// press, hold and release on the collider, and collision enter, stay and exit.
#pragma once
#include <memory>

#include "platform/engine/CollisionRecord.h"

namespace engine {

class ColliderListener {
 public:
  virtual ~ColliderListener() = default;
  // The pointer went down over the collider.
  virtual void pointerPressed() {}
  // Every frame after the press while the pointer stays down, wherever it is.
  virtual void pointerHeld() {}
  // The pointer came up after a press on the collider.
  virtual void pointerReleased() {}
  virtual void collisionEntered(const std::shared_ptr<CollisionRecord>&) {}
  virtual void collisionStayed(const std::shared_ptr<CollisionRecord>&) {}
  virtual void collisionExited(const std::shared_ptr<CollisionRecord>&) {}
};

}  // namespace engine
