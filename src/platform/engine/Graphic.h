// The UI graphic: a widget that draws a mesh handed to its canvas renderer. The canvas rebuilds a
// graphic marked dirty once per frame, after the late updates, through every update phase in order;
// a graphic whose rectangle lies wholly off the screen is culled, and one that comes into view again
// is marked dirty. Main thread only.
#pragma once
#include <memory>
#include <optional>

#include "platform/engine/Mesh.h"
#include "platform/engine/Widget.h"

namespace engine {

class Texture;

enum class CanvasUpdate { PreLayout = 0, Layout = 1, PostLayout = 2, PreRender = 3, LatePreRender = 4 };

// What the canvas draws for a graphic: a copy of the mesh as it was when handed over, unless culled.
class CanvasRenderer {
 public:
  void clear() { mesh_.reset(); }
  void setMesh(const Mesh& mesh) { mesh_ = static_cast<const MeshData&>(mesh); }
  const std::optional<MeshData>& mesh() const { return mesh_; }
  bool cull() const { return cull_; }
  void setCull(bool cull) { cull_ = cull; }

 private:
  std::optional<MeshData> mesh_;
  bool cull_ = false;
};

class Graphic : public Widget {
 public:
  CanvasRenderer& canvasRenderer() { return canvasRenderer_; }
  const CanvasRenderer& canvasRenderer() const { return canvasRenderer_; }
  // The UI's shared white texture, what a graphic without a texture of its own draws.
  static const std::shared_ptr<Texture>& whiteTexture();
  // The texture drawn.
  virtual std::shared_ptr<Texture> mainTexture() const { return whiteTexture(); }
  // The canvas's rebuild hook, one call per phase.
  virtual void rebuild(CanvasUpdate phase) { (void)phase; }
  // Asks for a rebuild in this frame's (or the next frame's) canvas update.
  void setDirty();
  bool dirty() const { return dirty_; }

  void onEnable() override;
  void onDisable() override;

 private:
  friend class Engine;
  CanvasRenderer canvasRenderer_;
  bool dirty_ = false;
};

}  // namespace engine
