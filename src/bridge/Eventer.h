// Eventer: the component through which scripts hear the input and physics events of a scene object.
// UI events of the event system reach handlers added per trigger kind with `add`; pointer presses on
// the object's collider reach onMouseDown/Drag/Up/Click unless the press landed on a UI element;
// collisions reach onCollisionEnter/Stay/Exit. The over-UI test's state is shared by every Eventer.
// Main thread only.
#pragma once
#include <memory>
#include <vector>

#include "platform/engine/ColliderListener.h"
#include "platform/engine/CollisionRecord.h"
#include "platform/engine/EventTrigger.h"
#include "platform/engine/UiEventData.h"
#include "platform/engine/UiHitTester.h"
#include "platform/engine/Vector.h"
#include "platform/script/CallbackTypes.h"

class Eventer : public engine::EventTrigger, public engine::ColliderListener {
 public:
  // Handler types: a UI event action, a screen-position action and a collision action.
  using UiAction = script::UiEventAction;
  using PositionAction = script::Vector3EventAction;
  using CollisionAction = script::CollisionEventAction;

  PositionAction onMouseDown;
  PositionAction onMouseDrag;
  PositionAction onMouseUp;
  PositionAction onMouseClick;
  CollisionAction onCollisionEnter;
  CollisionAction onCollisionExit;
  CollisionAction onCollisionStay;

  // Appends a trigger entry of this kind running action to the Eventer of component's object,
  // adding the Eventer when there is none. Throws HostError when component is null.
  static void add(engine::Component* component, int triggerType, UiAction action);
  // Clears every trigger entry of the Eventer of component's object, if it has one.
  static void remove(engine::Component* component);
  // Whether the pointer is over a UI element now; the answer is kept in flagOnUI.
  static bool isOnUI();

  // Made by the first over-UI test and then kept for the life of the process.
  static std::shared_ptr<engine::UiEventData> eventData;
  static std::vector<engine::UiHit> list;
  static engine::SceneWeak<engine::UiHitTester> graphicRaycaster;
  static bool flagOnUI;

  void pointerPressed() override;
  void pointerHeld() override;
  void pointerReleased() override;
  void collisionEntered(const std::shared_ptr<engine::CollisionRecord>& collision) override;
  void collisionStayed(const std::shared_ptr<engine::CollisionRecord>& collision) override;
  void collisionExited(const std::shared_ptr<engine::CollisionRecord>& collision) override;
};
