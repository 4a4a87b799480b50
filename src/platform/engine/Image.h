// The image widget, used as a filled bar: the fill amount says how much of it is drawn, 0 to 1.
#pragma once

#include "platform/engine/Widget.h"

namespace engine {

class Image : public Widget {
 public:
  float fillAmount() const { return fillAmount_; }
  // Clamped to 0..1; a NaN counts as 0, so that readers never see a value outside the range.
  void setFillAmount(float amount);

 private:
  float fillAmount_ = 1;
};

}  // namespace engine
