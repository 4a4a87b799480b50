// The UI event system: a component (on the scene object "EventSystem") that turns the pointer into
// UI events each frame. It hit-tests every canvas, then sends pointer enter and exit, down,
// initialize-potential-drag, begin drag, drag, up, click, drop and end drag to the event trigger on
// the widget's object or its nearest ancestor. The other trigger kinds (scroll, select, move,
// submit, ...) have no input source here; send() delivers any kind by hand. Errors thrown by a
// listener are logged and end only that delivery. Main thread only.
#pragma once
#include <memory>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/EventTrigger.h"
#include "platform/engine/UiEventData.h"
#include "platform/engine/UiHitTester.h"

namespace engine {

class UiEventSystem : public Component {
 public:
  // How far the pointer must travel while held before a drag begins, in screen units.
  static constexpr float DRAG_THRESHOLD = 10;

  // Delivers one event of a kind to the event trigger on target or its nearest ancestor.
  // Returns the object whose trigger received it (null when none did).
  SceneObject* send(SceneObject* target, int kind, const std::shared_ptr<UiEventData>& data);
  // Hits of every active canvas under data.position, topmost first.
  void raycastAll(const UiEventData& data, std::vector<UiHit>& results) const;

  const std::shared_ptr<UiEventData>& pointerData();

  void update() override;

 private:
  std::shared_ptr<UiEventData> data_;
  SceneWeak<SceneObject> hovered_;  // the object that received pointer enter
  SceneWeak<SceneObject> pressed_;  // the object that received pointer down
  SceneWeak<SceneObject> dragged_;  // the object that received begin drag
  bool pressHeld_ = false;
};

}  // namespace engine
