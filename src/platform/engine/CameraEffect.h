// A camera effect: a component on a camera's object that turns the picture the camera rendered
// (source) into the one shown (destination), in the order the object holds its components.
#pragma once
#include "platform/engine/Component.h"
#include "platform/engine/RenderImage.h"

namespace engine {

class CameraEffect : public Component {
 public:
  // destination starts empty; an effect fills it, at source's size.
  virtual void onRenderImage(const RenderImage& source, RenderImage& destination) = 0;
};

}  // namespace engine
