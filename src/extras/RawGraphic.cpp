/*
 * Builds the quad's mesh on waking and hands it to the canvas renderer, refreshing the texture
 * coordinates each time.
 */
#include "extras/RawGraphic.h"

#include "platform/engine/SceneObject.h"

void RawGraphic::awake() {
  mesh = std::make_shared<engine::Mesh>();
  mesh->name = sceneObject().name();
  mesh->vertices.assign(vertices.begin(), vertices.end());
  mesh->uv.assign(uv.begin(), uv.end());
  // Both triangles share the bottom-left to top-right diagonal and wind clockwise.
  mesh->triangles = {0, 1, 2, 1, 0, 3};
  canvasRenderer().clear();
  UpdateMesh();
}

void RawGraphic::UpdateMesh() {
  if (!mesh) return;
  mesh->uv.assign(uv.begin(), uv.end());
  canvasRenderer().setMesh(*mesh);
}

void RawGraphic::Rebuild(engine::CanvasUpdate update) {
  Graphic::rebuild(update);
  if (update == engine::CanvasUpdate::PreRender && !canvasRenderer().cull()) UpdateMesh();
}
