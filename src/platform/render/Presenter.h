// What the player sees of the frame renderer: the engine's frame output plus window events and the
// pictures' outcome. The renderer is a module of its own (luahost-render.so) that the player loads
// only when something is to be seen, so that a run without pictures, window or GUI does not even
// load SDL and its libraries.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/FrameOutput.h"

namespace engine {
class Engine;
}

namespace render {

constexpr int MAXIMUM_SIDE = 16384;

struct Screenshot {
  int64_t frame = 0;  // written after this frame
  std::string file;
};

struct RenderSettings {
  int width = 1280;
  int height = 720;
  bool window = false;
  std::vector<Screenshot> screenshots;
  bool drawEveryFrame = false;  // headless too, without writing pictures (for measuring a frame)
  std::string title = "luahost";  // the window's
  bool fullscreen = false;         // the window starts on the whole screen (F11 toggles it)
};

class Presenter : public engine::FrameOutput {
 public:
  // Window events: pointer buttons and motion (mapped from the window into the game's screen) become
  // the engine's pointer input, keys and typed text its keyboard; F11 toggles full screen; a close
  // asks the engine to quit. Call once per frame before runFrame.
  virtual void pollEvents(engine::Engine& engine) = 0;
  // While no frame runs (a script stopped in the debugger, its events still polled): draws the
  // scene as it stands and shows it when the window was uncovered or resized, and a few times a
  // second besides, so that the window never shows stale or foreign pixels. The GUI pass is left out:
  // the stopped frame may be half-way through building it.
  virtual void redrawHeld(engine::Engine& engine) = 0;
  // Pictures that could not be written, as messages.
  virtual const std::vector<std::string>& errors() const = 0;
  // Pictures whose frame has not come (yet).
  virtual std::vector<Screenshot> pendingScreenshots() const = 0;
};

// The module's one entry point: makes the renderer and installs it as the engine's frame output.
// Returns null with *error set when the window or the renderer cannot be made.
extern "C" Presenter* luahost_make_presenter(engine::Engine& engine, const RenderSettings& settings,
                                             std::string* error);
using MakePresenter = Presenter* (*)(engine::Engine&, const RenderSettings&, std::string*);

}  // namespace render
