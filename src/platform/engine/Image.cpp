/*
 * Keeps the fill amount within range and supplies the fallback material.
 */
#include "platform/engine/Image.h"

#include "platform/engine/Material.h"

#include <cmath>

namespace engine {

void Image::setFillAmount(float amount) {
  // NaN is tested first because it fails both comparisons and would pass through unclamped.
  float clamped = std::isnan(amount) ? 0.0f : amount < 0 ? 0.0f : amount > 1 ? 1.0f : amount;
  assign(fillAmount_, clamped);
}

const std::shared_ptr<Material>& Image::material() const {
  static const std::shared_ptr<Material> defaultMaterial = std::make_shared<Material>(nullptr);
  return material_ ? material_ : defaultMaterial;
}

}  // namespace engine
