// RawGraphic: a UI graphic that draws one textured quad from its own four-vertex mesh. Its texture
// coordinates may change at any time; the mesh takes them at the next pre-render rebuild of a
// graphic that is not culled. The vertex positions are taken once, when the component wakes.
#pragma once
#include <array>
#include <memory>

#include "platform/engine/Graphic.h"
#include "platform/engine/Mesh.h"
#include "platform/engine/Vector.h"

namespace engine {
class Texture;
}

class RawGraphic : public engine::Graphic {
 public:
  std::shared_ptr<engine::Mesh> mesh;
  std::shared_ptr<engine::Texture> texture;
  // Bottom-left, top-right, bottom-right, top-left, in the graphic's local unit square.
  std::array<engine::Vector3, 4> vertices{{{-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}}};
  std::array<engine::Vector2, 4> uv{{{0, 0}, {1, 1}, {1, 0}, {0, 1}}};

  std::shared_ptr<engine::Texture> mainTexture() const override { return texture ? texture : whiteTexture(); }
  void awake() override;
  void UpdateMesh();
  void Rebuild(engine::CanvasUpdate update);
  void rebuild(engine::CanvasUpdate update) override { Rebuild(update); }
};
