/*
 * Small static helpers that act directly on the engine objects passed in; a missing click target
 * or camera throws engine::HostError before anything changes.
 */
#include "extras/CommonInterface.h"

#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/EventTrigger.h"
#include "platform/engine/GrayscaleEffect.h"
#include "platform/engine/HostError.h"
#include "platform/engine/Mesh.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/UiEventSystem.h"

void CommonInterface::PointerClickHandler(engine::SceneObject* clickObj) {
  if (!clickObj || clickObj->destroyed()) throw engine::HostError("no object to click");
  // Stays empty when no object is named "EventSystem" or it lacks the component; the click is
  // still delivered then.
  engine::SceneWeak<engine::UiEventSystem> system;
  if (engine::SceneObject* o = clickObj->engine().find("EventSystem"))
    if (auto* s = o->getComponent<engine::UiEventSystem>())
      system = std::static_pointer_cast<engine::UiEventSystem>(s->shared_from_this());
  auto data = std::make_shared<engine::UiEventData>(system);
  if (auto* trigger = clickObj->getComponent<engine::EventTrigger>()) trigger->deliver(engine::TriggerKind::PointerClick, data);
}

std::shared_ptr<android::JavaObject> CommonInterface::GetAndroidJavaActivity(const std::string& javaClass,
                                                                             const std::string& activity) {
  return android::JavaBridge::getStatic(javaClass, activity);
}

void CommonInterface::cameraGray(engine::Camera* camera, bool state) {
  if (!camera) throw engine::HostError("no camera");
  auto* gray = camera->sceneObject().getComponent<engine::GrayscaleEffect>();
  // Only switching on adds the effect. With state false and no effect present, nothing happens.
  if (state && !gray) gray = &camera->sceneObject().addComponent<engine::GrayscaleEffect>();
  if (gray) gray->setEnabled(state);
}

void CommonInterface::setUV(engine::Mesh& mesh, const std::array<engine::Vector2, 4>& uv) {
  // Afterwards list holds all four coordinates and temp equals uv[3]. The assign below replaces
  // the mesh's whole coordinate list, so it ends with exactly four entries whatever it held
  // before.
  for (size_t i = 0; i < 4; ++i) {
    temp = uv[i];
    list[i] = temp;
  }
  mesh.uv.assign(list.begin(), list.end());
}
