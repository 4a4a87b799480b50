// What the engine hands each frame to whatever shows it (the renderer of the player). A frame that
// nobody looks at costs one call that returns at once.
#pragma once

namespace engine {

class Engine;

class FrameOutput {
 public:
  virtual ~FrameOutput() = default;
  // Before the GUI pass; hasGui says whether any component draws in it this frame.
  virtual void beginFrame(Engine& engine, bool hasGui) = 0;
  // After the GUI pass: draw and show (or write) the frame when it is due.
  virtual void endFrame(Engine& engine) = 0;
};

}  // namespace engine
