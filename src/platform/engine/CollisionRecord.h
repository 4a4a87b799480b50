// A collision record, as the receiving collider sees it: the other collider and its scene object,
// where the two boxes meet and how fast the other moves relative to the receiver.
#pragma once
#include <memory>

#include "platform/engine/SceneOwnership.h"
#include "platform/engine/Vector.h"

namespace engine {

class Collider;
class SceneObject;

struct CollisionRecord {
  SceneWeak<Collider> collider;   // the other collider; expires when it is destroyed
  SceneWeak<SceneObject> object;  // its scene object
  Vector3 contactPoint;      // for an exit: where they last met
  Vector3 relativeVelocity;  // world units per second, at the last fixed step
};

}  // namespace engine
