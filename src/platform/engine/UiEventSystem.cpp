/*
 * Turns the frame's pointer state into UI events and sends each to the nearest active trigger at
 * or above a target object. update() runs the steps in a fixed order: hit test, hover change,
 * press, drag, release, with later steps reading what earlier ones stored. The hovered, pressed
 * and dragged objects are kept as weak references between frames, so one that goes away in the
 * meantime is skipped. All events share one data object, refilled in place each frame.
 */
#include "platform/engine/UiEventSystem.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Pointer.h"

namespace engine {
namespace {

// The nearest object from target upwards with an active event trigger.
EventTrigger* handlerOf(SceneObject* target, SceneObject** owner) {
  for (SceneObject* o = target; o; o = o->parent()) {
    // A destroyed object ends the search instead of passing the event on to its ancestors. A null
    // target skips the loop and finds no handler.
    if (o->destroyed()) return nullptr;
    if (auto* t = o->getComponent<EventTrigger>(); t && t->isActiveAndEnabled()) {
      *owner = o;
      return t;
    }
  }
  return nullptr;
}

// Where an object stands in scene order: its position among its siblings, from the root down.
std::vector<size_t> scenePath(const Engine& engine, const SceneObject& object) {
  // The second child of the first root gets {0, 1}. Paths compare lexicographically and a parent's
  // path is a prefix of its child's, so the descending sort in raycastAll puts a child's canvas
  // before its parent's.
  std::vector<size_t> path;
  for (const SceneObject* o = &object; o; o = o->parent()) {
    const auto& siblings = o->parent() ? o->parent()->children() : engine.roots();
    size_t at = 0;
    while (at < siblings.size() && siblings[at].get() != o) ++at;
    path.push_back(at);
  }
  std::reverse(path.begin(), path.end());
  return path;
}

// An object marked destroyed counts as gone even while something still keeps it alive.
SceneObject* lock(const SceneWeak<SceneObject>& weak) {
  auto o = weak.lock();
  return o && !o->destroyed() ? o.get() : nullptr;
}

SceneWeak<SceneObject> weakOf(SceneObject* o) { return o ? o->weak_from_this() : SceneWeak<SceneObject>{}; }

}  // namespace

const std::shared_ptr<UiEventData>& UiEventSystem::pointerData() {
  // Made on first use because shared_from_this() needs an owning shared pointer, which does not
  // exist yet during construction.
  if (!data_) {
    auto self = std::static_pointer_cast<UiEventSystem>(shared_from_this());
    data_ = std::make_shared<UiEventData>(self);
  }
  return data_;
}

SceneObject* UiEventSystem::send(SceneObject* target, int kind, const std::shared_ptr<UiEventData>& data) {
  SceneObject* owner = nullptr;
  EventTrigger* trigger = handlerOf(target, &owner);
  if (!trigger) return nullptr;
  // Keeps the trigger alive through deliver(), since a listener may remove it. After a logged
  // exception the owner is still returned, so a throwing listener still counts as having taken the
  // event.
  auto keep = trigger->shared_from_this();
  try {
    trigger->deliver(kind, data);
  } catch (const std::exception& e) {
    Log::write(LogLevel::Exception, std::string("UI event ") + std::to_string(kind) + ": " + e.what());
  }
  return owner;
}

void UiEventSystem::raycastAll(const UiEventData& data, std::vector<UiHit>& results) const {
  std::vector<std::pair<std::vector<size_t>, const UiHitTester*>> testers;
  for (const UiHitTester* t : engine().hitTesters())
    if (t->isActiveAndEnabled()) testers.emplace_back(scenePath(engine(), t->sceneObject()), t);
  // Canvases later in the scene draw over earlier ones.
  std::sort(testers.begin(), testers.end(), [](auto& a, auto& b) { return a.first > b.first; });
  for (auto& [path, tester] : testers) tester->raycast(data, results);
}

void UiEventSystem::update() {
  const Pointer& pointer = engine().pointer();
  const auto& data = pointerData();
  data->position = pointer.position();
  data->delta = pointer.delta();
  // Nothing to hit-test while the pointer neither moves nor changes.
  if (!pointer.pressedThisFrame() && !pointer.releasedThisFrame() && data->delta.x == 0 && data->delta.y == 0) return;

  std::vector<UiHit> hits;
  raycastAll(*data, hits);
  SceneObject* over = hits.empty() ? nullptr : hits.front().object;

  // Enter and exit follow the handler under the pointer, not the widget.
  SceneObject* overOwner = nullptr;
  handlerOf(over, &overOwner);
  if (lock(hovered_) != overOwner) {
    if (SceneObject* left = lock(hovered_)) send(left, int(TriggerKind::PointerExit), data);
    // Stored before PointerEnter goes out, so the new state already stands while listeners run.
    // Moving between two children of one handler changes nothing here and sends no events.
    hovered_ = weakOf(overOwner);
    if (overOwner) send(overOwner, int(TriggerKind::PointerEnter), data);
  }

  if (pointer.pressedThisFrame()) {
    pressHeld_ = true;
    data->pressPosition = data->position;
    data->dragging = false;
    pressed_ = weakOf(send(over, int(TriggerKind::PointerDown), data));
    // Whoever takes this event becomes the drag candidate, which may be a different object from
    // the pressed one; with none, no drag can begin.
    dragged_ = weakOf(send(over, int(TriggerKind::InitializePotentialDrag), data));
  }

  // The release frame counts too, so a fast move that ends in a release can still begin its drag
  // before Drop and EndDrag below. A press at (100, 100) moved to (106, 108) has travelled
  // hypot(6, 8) = 10 and just reaches the threshold.
  if (pressHeld_ && (pointer.held() || pointer.releasedThisFrame())) {
    float dx = data->position.x - data->pressPosition.x, dy = data->position.y - data->pressPosition.y;
    if (!data->dragging && lock(dragged_) && std::hypot(dx, dy) >= DRAG_THRESHOLD) {
      data->dragging = true;
      send(lock(dragged_), int(TriggerKind::BeginDrag), data);
    }
    if (data->dragging && (data->delta.x != 0 || data->delta.y != 0))
      if (SceneObject* d = lock(dragged_)) send(d, int(TriggerKind::Drag), data);
  }

  // Without a press seen earlier, a release sends nothing. PointerUp goes to the pressed object
  // even when the pointer has left it.
  if (pointer.releasedThisFrame() && pressHeld_) {
    pressHeld_ = false;
    SceneObject* pressed = lock(pressed_);
    if (pressed) send(pressed, int(TriggerKind::PointerUp), data);
    // A click needs the release over the object that took the press.
    if (pressed && overOwner == pressed) send(pressed, int(TriggerKind::PointerClick), data);
    if (data->dragging) {
      send(over, int(TriggerKind::Drop), data);
      if (SceneObject* d = lock(dragged_)) send(d, int(TriggerKind::EndDrag), data);
    }
    data->dragging = false;
    pressed_.reset();
    dragged_.reset();
  }
}

}  // namespace engine
