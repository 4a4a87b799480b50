// The frame renderer: shows the engine's frames through SDL's 2D renderer, headless into an
// in-memory surface (SDL's software renderer) or in a real window; a window of another size than the
// game's gets the frame drawn at the game's size and scaled to fit (letterboxed). It draws the UI widgets, the
// meshes of UI graphics and, last, the GUI pass, and writes PNG pictures of chosen frames. A frame
// that is neither shown nor pictured is not drawn at all; the GUI still runs when a component has a
// GUI pass, so that its controls react. Main thread only.
#pragma once
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/DeviceInfo.h"
#include "platform/engine/RenderImage.h"
#include "platform/engine/Vector.h"
#include "platform/render/PictureWriter.h"
#include "platform/render/Presenter.h"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
struct SDL_Window;

namespace engine {
class Camera;
class Engine;
}

namespace render {

class ErrorPanel;
class ImGuiGui;
class SceneDrawer;
class TextureCache;

class FrameRenderer : public Presenter {
 public:
  // Throws engine::HostError when the window or the renderer cannot be made; checks nothing of the
  // pictures' paths (see checkScreenshotPaths).
  FrameRenderer(engine::Engine& engine, RenderSettings settings);
  ~FrameRenderer() override;
  FrameRenderer(const FrameRenderer&) = delete;
  FrameRenderer& operator=(const FrameRenderer&) = delete;

  void beginFrame(engine::Engine& engine, bool hasGui) override;
  void endFrame(engine::Engine& engine) override;

  void pollEvents(engine::Engine& engine) override;
  void redrawHeld(engine::Engine& engine) override;
  const std::vector<std::string>& errors() const override;
  std::vector<Screenshot> pendingScreenshots() const override;
  SDL_Renderer* renderer() const { return renderer_; }
  // Null until the first frame is drawn.
  const SceneDrawer* sceneDrawer() const { return scene_.get(); }
  const char* rendererName() const;

 private:
  engine::GraphicsInfo describe() const;
  bool ensureGui(engine::Engine& engine);
  // The scene, its camera's effects, the GUI pass when `withGui`, and an error's panel.
  void draw(engine::Engine& engine, bool withGui);
  // The scene drawn so far, through the camera's effects, back onto the frame.
  void postProcess(engine::Engine& engine, engine::Camera& camera);
  // "" once the picture is written whole, else why not.
  std::string writePng(const std::string& file);
  // The pixels of what a frame is drawn into: the game's screen, or the scaled window's frame.
  bool frameSize(int& width, int& height) const;
  // Where a window's frame is drawn: straight into the window while it has the game's size, else
  // into frame_ at the size it is shown (the game's size when pictured), which present() puts in
  // place. Keep the straight path: a frame drawn into a texture and copied costs three to four
  // times as much on a software GL (Xvfb, machines without a GPU).
  void chooseTarget(bool pictured);
  void present();
  // A window point (as mouse events give it) in the game's pixels.
  engine::Vector2 toGame(int x, int y) const;
  void toggleFullscreen();

  RenderSettings settings_;
  engine::Engine& engine_;
  SDL_Window* window_ = nullptr;
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* frame_ = nullptr;  // a resized window's frame, made when first needed
  int frameWidth_ = 0, frameHeight_ = 0;
  bool scaled_ = false;            // this frame goes through frame_
  bool targetChosen_ = false;      // a frame has been drawn (and the path logged)
  std::unique_ptr<TextureCache> textures_;
  std::unique_ptr<ImGuiGui> gui_;
  std::unique_ptr<SceneDrawer> scene_;
  std::unique_ptr<ErrorPanel> errorPanel_;
  bool backendReady_ = false;
  bool guiFailed_ = false;
  bool sdlVideo_ = false;
  bool drawing_ = false;   // in draw(): a held redraw must not start another
  bool exposed_ = false;   // the window was uncovered or resized since the last held redraw
  std::chrono::steady_clock::time_point heldDrawn_{};
  std::multimap<int64_t, std::string> due_;  // frame -> pictures
  // Both filled by errors(), which waits for the pictures still on the writer's thread.
  mutable std::vector<std::string> errors_;
  std::unique_ptr<PictureWriter> writer_ = std::make_unique<PictureWriter>();
  engine::RenderImage picture_;  // the scene's picture for the camera's effects
  SDL_Texture* effectTexture_ = nullptr;
  int effectWidth_ = 0, effectHeight_ = 0;
};

}  // namespace render
