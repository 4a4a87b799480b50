/*
 * Passes the camera's picture through a film material that is built on the first render needing
 * it. Each update draws a new random value, and the next render hands it to the shader along with
 * the settings if there is a dust texture. Disabling drops the material, so a later render builds
 * a fresh one.
 */
#include "extras/OldFilmEffect.h"

#include "platform/engine/Camera.h"
#include "platform/engine/Texture.h"

// Needs oldFilmShader set, which onRenderImage checks first. A shader assigned later is not picked
// up while curMaterial exists.
engine::Material& OldFilmEffect::material() {
  if (!curMaterial) {
    curMaterial = std::make_shared<engine::Material>(oldFilmShader);
    curMaterial->hidden = true;
  }
  return *curMaterial;
}

void OldFilmEffect::start() {
  if (!engine::Camera::supportsImageEffects() || !oldFilmShader || !oldFilmShader->isSupported()) setEnabled(false);
}

void OldFilmEffect::update() { randomValue = std::uniform_real_distribution<float>(-1.0f, 1.0f)(random_); }

void OldFilmEffect::onRenderImage(const engine::RenderImage& source, engine::RenderImage& destination) {
  if (!oldFilmShader) {
    destination.copyFrom(source);
    return;
  }
  engine::Material& m = material();
  m.SetColor("_SepiaColor", sepiaColor);
  m.SetFloat("_VignetteAmount", vignetteAmount);
  m.SetFloat("_EffectAmount", OldFilmEffectAmount);
  m.SetFloat("_Contrast", contrast);
  m.SetFloat("_cubicDistortion", cubicDistortion);
  m.SetFloat("_distortion", distortion);
  m.SetFloat("_scale", scale);
  // An unset texture is skipped, so the material keeps what it already had.
  if (vignetteTexture) m.SetTexture("_VignetteTex", vignetteTexture);
  if (scratchesTexture) {
    m.SetTexture("_ScratchesTex", scratchesTexture);
    m.SetFloat("_ScratchesYSpeed", scratchesYSpeed);
    m.SetFloat("_ScratchesXSpeed", scratchesXSpeed);
  }
  if (dustTexture) {
    m.SetTexture("_DustTex", dustTexture);
    m.SetFloat("_dustYSpeed", dustYSpeed);
    m.SetFloat("_dustXSpeed", dustXSpeed);
    m.SetFloat("_RandomValue", randomValue);
  }
  m.shader()->blit(m, source, destination);
}

void OldFilmEffect::onDisable() { curMaterial.reset(); }
