// The built-in grayscale camera effect: each pixel becomes its luma.
#pragma once
#include "platform/engine/CameraEffect.h"

namespace engine {

class GrayscaleEffect : public CameraEffect {
 public:
  void onRenderImage(const RenderImage& source, RenderImage& destination) override;
};

}  // namespace engine
