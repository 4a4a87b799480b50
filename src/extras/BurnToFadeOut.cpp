/*
 * Caches the image's material on waking, then compares the wanted cutoff with the last one on each
 * update.
 */
#include "extras/BurnToFadeOut.h"

#include "platform/engine/Image.h"
#include "platform/engine/SceneObject.h"

void BurnToFadeOut::awake() {
  if (auto* image = sceneObject().getComponent<engine::Image>()) material = image->material();
}

void BurnToFadeOut::update() {
  if (alphaCutoff == _alphaCutoff) return;
  _alphaCutoff = alphaCutoff;
  if (material) material->SetFloat("_Cutoff", _alphaCutoff);
}
