// OldFilmEffect: a camera effect that makes the picture look like old film (sepia tone, contrast, lens
// distortion, vignette, scrolling scratches and dust) through a material of its shader, whose
// properties it writes from its tunable fields every frame the camera renders. Without the shader the
// picture passes unchanged; where the device or the shader cannot run it, it disables itself at
// start. Main thread only.
#pragma once
#include <memory>
#include <random>

#include "platform/engine/CameraEffect.h"
#include "platform/engine/Material.h"
#include "platform/engine/Shader.h"
#include "platform/engine/Vector.h"

namespace engine {
class Texture;
}

class OldFilmEffect : public engine::CameraEffect {
 public:
  std::shared_ptr<const engine::Shader> oldFilmShader;
  float OldFilmEffectAmount = 1.0f;
  float contrast = 3.0f;
  float distortion = 0.2f;
  float cubicDistortion = 0.6f;
  float scale = 0.8f;
  engine::Color sepiaColor{1, 1, 1, 1};
  std::shared_ptr<engine::Texture> vignetteTexture;
  float vignetteAmount = 1.0f;
  std::shared_ptr<engine::Texture> scratchesTexture;
  float scratchesYSpeed = 10.0f;
  float scratchesXSpeed = 10.0f;
  std::shared_ptr<engine::Texture> dustTexture;
  float dustYSpeed = 10.0f;
  float dustXSpeed = 10.0f;
  std::shared_ptr<engine::Material> curMaterial;
  float randomValue = 0;

  // The effect material, made from the shader on first use (hidden: not part of the scene).
  engine::Material& material();

  void start() override;
  void update() override;
  void onRenderImage(const engine::RenderImage& source, engine::RenderImage& destination) override;
  void onDisable() override;

 private:
  std::mt19937 random_{std::random_device{}()};
};
