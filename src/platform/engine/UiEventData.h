// The data of a UI pointer event: where the pointer went down and where it is now, the step since
// the last frame, whether a drag is under way, and the event system the data belongs to.
// Main thread only.
#pragma once
#include <memory>

#include "platform/engine/SceneOwnership.h"
#include "platform/engine/Vector.h"

namespace engine {

class UiEventSystem;

struct UiEventData {
  UiEventData() = default;
  explicit UiEventData(SceneWeak<UiEventSystem> system) : eventSystem(std::move(system)) {}

  SceneWeak<UiEventSystem> eventSystem;  // expires with its scene object
  Vector2 pressPosition;
  Vector2 position;
  Vector2 delta;
  bool dragging = false;
};

}  // namespace engine
