// The camera: what the scene's picture passes through before it is shown. After the scene is drawn,
// the camera hands the picture to the enabled camera effects on its object, in order, each one's
// destination becoming the next one's source. The GUI pass is drawn after, untouched. Main thread
// only.
#pragma once
#include "platform/engine/Component.h"
#include "platform/engine/RenderImage.h"

namespace engine {

class Engine;

class Camera : public Component {
 public:
  // Whether the device runs image effects at all (the stand-in does).
  static bool supportsImageEffects() { return true; }

  // The first enabled camera of an active object, in scene order; null when there is none.
  static Camera* main(Engine& engine);
  // Whether an enabled effect waits for the picture.
  bool hasEffects() const;
  // Runs the effects over picture (in place).
  void postProcess(RenderImage& picture);
};

}  // namespace engine
