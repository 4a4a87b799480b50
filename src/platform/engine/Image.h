// The image widget, used as a filled bar: the fill amount says how much of it is drawn from the left,
// 0 to 1. Without a texture it is a plain rectangle in its colour.
#pragma once
#include <memory>

#include "platform/engine/Widget.h"

namespace engine {

class Material;
class Texture;

class Image : public Widget {
 public:
  float fillAmount() const { return fillAmount_; }
  // Clamped to 0..1; a NaN counts as 0, so that readers never see a value outside the range.
  void setFillAmount(float amount);
  const std::shared_ptr<Texture>& texture() const { return texture_; }
  void setTexture(std::shared_ptr<Texture> texture) { assign(texture_, texture); }
  // The material the image draws with: its own once set, else the one default UI material that all
  // such images share.
  const std::shared_ptr<Material>& material() const;
  void setMaterial(std::shared_ptr<Material> material) { assign(material_, material); }

 private:
  float fillAmount_ = 1;
  std::shared_ptr<Texture> texture_;
  std::shared_ptr<Material> material_;
};

}  // namespace engine
