// The physics messages of the stand-in: pointer press, hold and release go to the collider under
// the pointer, and at every fixed step overlapping colliders get collision enter, stay and exit.
// Messages reach the active components of the collider's object that are ColliderListeners; an
// error thrown by one is logged and ends only that message. Main thread only.
#pragma once
#include <memory>
#include <vector>

#include "platform/engine/Collider.h"

namespace engine {

class Engine;
class Pointer;

class PhysicsMessages {
 public:
  // Once per frame, before the updates: press to the topmost collider under the pointer, hold and
  // release to the collider that took the press.
  void sendPointerMessages(Engine& engine, const Pointer& pointer);
  // One fixed step of dt seconds: contacts between overlapping colliders.
  void step(Engine& engine, double dt);

  size_t contactCount() const { return contacts_.size(); }
  // Fixed steps that walked the scene for colliders (the others had none to look for).
  size_t sceneWalks() const { return sceneWalks_; }
  // The topmost active collider under a screen point, null when none.
  static Collider* pick(Engine& engine, Vector2 point);

 private:
  struct Contact {
    SceneWeak<Collider> a, b;
    const Collider* idA;  // identity while the weak pointer lives
    const Collider* idB;
    Vector3 point;  // where they met at the last step, for the exit record
  };
  SceneWeak<Collider> pressed_;
  std::vector<Contact> contacts_;
  size_t sceneWalks_ = 0;
};

}  // namespace engine
