// The engine's frame output in the player: loads the renderer module (luahost-render.so, beside the
// executable or in the library directory of the tree it is installed in, found from the executable)
// when something is to be seen — at once for a window or pictures, else on the first frame that has
// a GUI pass (a console added by a script) — and hands it every frame from then on. Until then a
// frame costs one call.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/render/Presenter.h"

class ScreenLoader : public engine::FrameOutput {
 public:
  ScreenLoader(engine::Engine& engine, render::RenderSettings settings);
  ~ScreenLoader() override;
  ScreenLoader(const ScreenLoader&) = delete;
  ScreenLoader& operator=(const ScreenLoader&) = delete;

  // Loads now; false with error() set when the module or the renderer cannot be made.
  bool load();
  const std::string& error() const { return error_; }

  void beginFrame(engine::Engine& engine, bool hasGui) override;
  void endFrame(engine::Engine&) override {}
  void pollEvents(engine::Engine& engine);
  // See Presenter::redrawHeld.
  void redrawHeld(engine::Engine& engine);
  std::vector<std::string> errors() const;
  std::vector<render::Screenshot> pendingScreenshots() const;

 private:
  engine::Engine& engine_;
  render::RenderSettings settings_;
  void* module_ = nullptr;
  std::unique_ptr<render::Presenter> presenter_;
  std::string error_;
  bool failed_ = false;
};

// A clear message for the first picture whose directory is missing, empty when all are fine.
std::string checkScreenshotPaths(const std::vector<render::Screenshot>& screenshots);
