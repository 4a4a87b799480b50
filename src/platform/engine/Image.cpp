#include "platform/engine/Image.h"

#include <cmath>

namespace engine {

void Image::setFillAmount(float amount) {
  float clamped = std::isnan(amount) ? 0.0f : amount < 0 ? 0.0f : amount > 1 ? 1.0f : amount;
  assign(fillAmount_, clamped);
}

}  // namespace engine
