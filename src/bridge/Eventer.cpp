#include "bridge/Eventer.h"

#include "platform/engine/Engine.h"
#include "platform/engine/HostError.h"
#include "platform/engine/Pointer.h"
#include "platform/engine/UiEventSystem.h"

std::shared_ptr<engine::UiEventData> Eventer::eventData;
std::vector<engine::UiHit> Eventer::list;
engine::SceneWeak<engine::UiHitTester> Eventer::graphicRaycaster;
bool Eventer::flagOnUI = false;

namespace {

template <class T>
engine::SceneWeak<T> weakComponent(T* component) {
  if (!component) return {};
  return engine::ScenePtr<T>(component->shared_from_this(), component);
}

}  // namespace

// Reuses the object's Eventer or adds one, then appends an entry. Repeated calls with the same
// trigger type accumulate; nothing is replaced.
void Eventer::add(engine::Component* component, int triggerType, UiAction action) {
  if (!component) throw engine::HostError("component is nil");
  if (component->destroyed()) throw engine::HostError("the component was destroyed");
  engine::SceneObject& object = component->sceneObject();
  Eventer* eventer = object.getComponent<Eventer>();
  if (!eventer) eventer = &object.addComponent<Eventer>();
  auto entry = std::make_shared<engine::TriggerEntry>();
  entry->kind = triggerType;
  entry->callback.addListener([action = std::move(action)](const std::shared_ptr<engine::UiEventData>& data) {
    // An empty action still gets its entry, which then does nothing when triggered.
    if (action) action(data);
  });
  eventer->triggers.push_back(std::move(entry));
}

void Eventer::remove(engine::Component* component) {
  if (!component || component->destroyed()) return;
  // Drops the entries of all trigger types at once; the Eventer itself stays on the object.
  if (Eventer* eventer = component->sceneObject().getComponent<Eventer>()) eventer->triggers.clear();
}

bool Eventer::isOnUI() {
  engine::Engine& e = engine::Engine::running();
  if (!eventData) {
    list.clear();
    engine::SceneWeak<engine::UiEventSystem> system;
    if (engine::SceneObject* o = e.find("EventSystem"))
      system = weakComponent(o->getComponent<engine::UiEventSystem>());
    eventData = std::make_shared<engine::UiEventData>(system);
    if (engine::SceneObject* o = e.find("Canvas"))
      graphicRaycaster = weakComponent(o->getComponent<engine::UiHitTester>());
  }
  eventData->pressPosition = e.pointer().position();
  eventData->position = e.pointer().position();
  list.clear();
  // A tester that is missing or went with an earlier scene finds nothing.
  if (auto tester = graphicRaycaster.lock(); tester && !tester->destroyed()) tester->raycast(*eventData, list);
  flagOnUI = !list.empty();
  return flagOnUI;
}

void Eventer::pointerPressed() {
  if (!onMouseDown) return;
  if (!isOnUI()) onMouseDown(engine().pointer().screenPosition());
}

void Eventer::pointerHeld() {
  if (onMouseDrag && !flagOnUI) onMouseDrag(engine().pointer().screenPosition());
}

void Eventer::pointerReleased() {
  if (onMouseUp && !flagOnUI) onMouseUp(engine().pointer().screenPosition());
  // The click follows the up handler on each release off the UI, with no check of how far the
  // pointer moved.
  if (onMouseClick && !flagOnUI) onMouseClick(engine().pointer().screenPosition());
}

void Eventer::collisionEntered(const std::shared_ptr<engine::CollisionRecord>& collision) {
  if (onCollisionEnter) onCollisionEnter(collision);
}

void Eventer::collisionStayed(const std::shared_ptr<engine::CollisionRecord>& collision) {
  if (onCollisionStay) onCollisionStay(collision);
}

void Eventer::collisionExited(const std::shared_ptr<engine::CollisionRecord>& collision) {
  if (onCollisionExit) onCollisionExit(collision);
}
