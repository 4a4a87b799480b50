// Draws the scene's UI widgets on an SDL renderer, in scene order (children after their parent,
// inactive objects and disabled widgets not at all): raw images and images by fill amount as
// texture copies or filled rectangles, texts in the CJK font rasterized at their size (TextTextures)
// and the meshes of UI graphics as triangles through ImGui's draw lists. Call between a GUI pass's begin and the drawing of its GUI.
#pragma once
#include <memory>

struct ImDrawList;
struct ImFont;
struct SDL_Renderer;
struct SDL_Surface;

namespace engine {
class Engine;
class SceneObject;
}  // namespace engine

namespace render {

class GlyphCache;
class TextTextures;
class TextureCache;

class SceneDrawer {
 public:
  // `frame`: the surface a headless renderer draws into (texts are blended straight onto it).
  SceneDrawer(SDL_Renderer* renderer, TextureCache& textures, ImFont* font, SDL_Surface* frame = nullptr);
  ~SceneDrawer();
  void draw(engine::Engine& engine);
  // Null when the font could not be loaded (then no text is drawn, and that is logged once).
  const TextTextures* texts() const { return texts_.get(); }

 private:
  struct Painter;
  SDL_Renderer* renderer_;
  TextureCache& textures_;
  ImFont* font_;
  std::unique_ptr<ImDrawList> triangles_;
  std::unique_ptr<GlyphCache> glyphs_;
  std::unique_ptr<TextTextures> texts_;
};

}  // namespace render
