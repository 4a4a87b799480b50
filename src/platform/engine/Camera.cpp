/*
 * Finds the scene's active camera and runs its object's effects as a chain over one picture. Two
 * images alternate as source and destination, so an accepted result becomes the next effect's
 * input.
 */
#include "platform/engine/Camera.h"

#include <utility>

#include "platform/engine/CameraEffect.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"

namespace engine {
namespace {

Camera* findIn(const SceneObject& o) {
  // An inactive or destroyed object hides its whole subtree. Otherwise the object's own camera
  // wins over those of its children, which are searched depth first.
  if (o.destroyed() || !o.activeSelf()) return nullptr;
  if (Camera* c = o.getComponent<Camera>(); c && c->isActiveAndEnabled()) return c;
  for (const auto& child : o.children())
    if (Camera* c = findIn(*child)) return c;
  return nullptr;
}

}  // namespace

Camera* Camera::main(Engine& engine) {
  for (const auto& root : engine.roots())
    if (Camera* c = findIn(*root)) return c;
  return nullptr;
}

bool Camera::hasEffects() const {
  for (const auto& c : sceneObject().components())
    if (auto* e = dynamic_cast<CameraEffect*>(c.get()); e && e->isActiveAndEnabled()) return true;
  return false;
}

void Camera::postProcess(RenderImage& picture) {
  RenderImage next;
  // A copy of the list: an effect may add or remove components while it runs.
  auto components = sceneObject().components();
  for (const auto& c : components) {
    auto* effect = dynamic_cast<CameraEffect*>(c.get());
    if (!effect || !effect->isActiveAndEnabled()) continue;
    next.pixels.clear();
    effect->onRenderImage(picture, next);
    if (next.width != picture.width || next.height != picture.height) continue;  // a broken effect is skipped
    // Swapping avoids copying pixels and leaves the old picture's storage for the next effect to
    // fill.
    std::swap(picture, next);
  }
}

}  // namespace engine
