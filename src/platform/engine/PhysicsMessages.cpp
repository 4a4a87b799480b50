/*
 * Turns pointer state and collider overlaps into calls on the listeners that sit beside a collider
 * on its scene object. The pointer side remembers the collider that was pressed, so that hold and
 * release reach it later. The physics side compares the pairs that overlap in this step with those
 * kept in contacts_ from the previous one, and from that sends enter, stay or exit. Both sides
 * gather active colliders by a fresh walk over the scene.
 */
#include "platform/engine/PhysicsMessages.h"

#include <algorithm>
#include <exception>
#include <string>

#include "platform/engine/ColliderListener.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Pointer.h"

namespace engine {
namespace {

void collect(const SceneObject& object, std::vector<ScenePtr<Collider>>& out) {
  // An inactive object cuts off its whole subtree, so its children's colliders are not gathered
  // either.
  if (object.destroyed() || !object.activeSelf()) return;
  for (auto& c : object.components())
    if (auto* col = dynamic_cast<Collider*>(c.get()); col && col->isActiveAndEnabled())
      out.push_back(std::static_pointer_cast<Collider>(c));
  for (auto& child : object.children()) collect(*child, out);
}

std::vector<ScenePtr<Collider>> activeColliders(Engine& engine) {
  std::vector<ScenePtr<Collider>> out;
  for (auto& root : engine.roots()) collect(*root, out);
  return out;
}

template <class F>
void sendTo(Collider& collider, const char* what, F&& message) {
  // An earlier message of the same step may have destroyed this collider.
  if (collider.destroyed()) return;
  // A snapshot: a listener may add or remove components.
  auto components = collider.sceneObject().components();
  for (auto& c : components) {
    auto* listener = dynamic_cast<ColliderListener*>(c.get());
    if (!listener || !c->isActiveAndEnabled()) continue;
    try {
      message(*listener);
    } catch (const std::exception& e) {
      // A listener that throws is logged and the remaining ones still get the message.
      Log::write(LogLevel::Exception, std::string(what) + ": " + e.what());
    }
  }
}

Vector3 minus(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector3 scaled(Vector3 v, double k) {
  return {static_cast<float>(v.x * k), static_cast<float>(v.y * k), static_cast<float>(v.z * k)};
}

}  // namespace

Collider* PhysicsMessages::pick(Engine& engine, Vector2 point) {
  Collider* best = nullptr;
  // The smallest nearZ wins; on a tie the strict comparison keeps the one met first in scene
  // order.
  for (auto& c : activeColliders(engine))
    if (c->containsScreenPoint(point) && (!best || c->nearZ() < best->nearZ())) best = c.get();
  return best;
}

void PhysicsMessages::sendPointerMessages(Engine& engine, const Pointer& pointer) {
  if (pointer.pressedThisFrame()) {
    Collider* hit = pick(engine, pointer.position());
    // Pressing on empty space clears the remembered collider, so no hold or release follows.
    pressed_ = hit ? std::static_pointer_cast<Collider>(hit->shared_from_this()) : SceneWeak<Collider>{};
    if (hit) sendTo(*hit, "pointer press", [](ColliderListener& l) { l.pointerPressed(); });
  } else if (pointer.held()) {
    if (auto c = pressed_.lock()) sendTo(*c, "pointer hold", [](ColliderListener& l) { l.pointerHeld(); });
  }
  // Not an else: a press and release within one frame send both messages. The release goes to the
  // collider that was pressed, wherever the pointer is now.
  if (pointer.releasedThisFrame()) {
    if (auto c = pressed_.lock()) sendTo(*c, "pointer release", [](ColliderListener& l) { l.pointerReleased(); });
    pressed_.reset();
  }
}

void PhysicsMessages::step(Engine& engine, double dt) {
  // No collider anywhere and no contact left to end: nothing to meet, so no walk over the scene
  // (a game without physics pays nothing a step).
  if (Collider::live() == 0 && contacts_.empty()) return;
  ++sceneWalks_;
  auto colliders = activeColliders(engine);
  std::vector<Vector3> velocity(colliders.size());
  for (size_t i = 0; i < colliders.size(); ++i) {
    Collider& c = *colliders[i];
    // Velocity comes from the movement since the last step: 0.5 units in a dt of 0.02 gives 25. A
    // collider's first step has no earlier centre, and a dt of 0 would divide by zero, so both
    // keep the default.
    if (c.stepped_ && dt > 0) velocity[i] = scaled(minus(c.center_, c.lastCenter_), 1.0 / dt);
    c.lastCenter_ = c.center_;
    c.stepped_ = true;
  }

  auto record = [&](size_t self, size_t other) {
    auto r = std::make_shared<CollisionRecord>();
    r->collider = colliders[other];
    r->object = colliders[other]->sceneObject().weak_from_this();
    r->contactPoint = colliders[self]->contactPoint(*colliders[other]);
    // Seen from self: if self rests and other moves at 2 along x, self is told 2 and other, in its
    // own record, -2.
    r->relativeVelocity = minus(velocity[other], velocity[self]);
    return r;
  };
  auto known = [&](const Collider* a, const Collider* b) {
    return std::any_of(contacts_.begin(), contacts_.end(), [&](const Contact& k) {
      // Equal addresses are not enough, because a new collider may be allocated where a freed one
      // was; an expired side rules that out.
      return k.idA == a && k.idB == b && !k.a.expired() && !k.b.expired();
    });
  };

  std::vector<Contact> now;
  for (size_t i = 0; i < colliders.size(); ++i)
    for (size_t j = i + 1; j < colliders.size(); ++j) {
      if (!colliders[i]->overlaps(*colliders[j])) continue;
      // contacts_ still holds the previous step's pairs here; it is replaced only after this loop.
      bool stay = known(colliders[i].get(), colliders[j].get());
      auto toI = record(i, j), toJ = record(j, i);
      // The point is stored so that an exit, when nothing overlaps any more, can still report one.
      now.push_back({colliders[i], colliders[j], colliders[i].get(), colliders[j].get(), toI->contactPoint});
      if (stay) {
        sendTo(*colliders[i], "collision stay", [&](ColliderListener& l) { l.collisionStayed(toI); });
        sendTo(*colliders[j], "collision stay", [&](ColliderListener& l) { l.collisionStayed(toJ); });
      } else {
        sendTo(*colliders[i], "collision enter", [&](ColliderListener& l) { l.collisionEntered(toI); });
        sendTo(*colliders[j], "collision enter", [&](ColliderListener& l) { l.collisionEntered(toJ); });
      }
    }

  // Ended contacts: the sides still alive hear the exit, also when the other side is gone.
  auto previous = std::exchange(contacts_, std::move(now));
  for (auto& k : previous) {
    // Locking both sides here keeps them alive through both exit messages.
    auto a = k.a.lock(), b = k.b.lock();
    bool still = a && b && std::any_of(contacts_.begin(), contacts_.end(),
                                       [&](const Contact& n) { return n.idA == k.idA && n.idB == k.idB; });
    if (still) continue;
    auto exitRecord = [&k](const ScenePtr<Collider>& other) {
      auto r = std::make_shared<CollisionRecord>();
      r->contactPoint = k.point;
      if (other) {
        r->collider = other;
        // A collider that is destroyed but still referenced is named in the record, with its
        // object left empty.
        if (!other->destroyed()) r->object = other->sceneObject().weak_from_this();
      }
      return r;
    };
    if (a) {
      auto r = exitRecord(b);
      sendTo(*a, "collision exit", [&](ColliderListener& l) { l.collisionExited(r); });
    }
    if (b) {
      auto r = exitRecord(a);
      sendTo(*b, "collision exit", [&](ColliderListener& l) { l.collisionExited(r); });
    }
  }
}

}  // namespace engine
