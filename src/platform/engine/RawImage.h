// The raw-image widget: draws a texture as it is, tinted by the widget's colour.
#pragma once
#include <memory>

#include "platform/engine/Widget.h"

namespace engine {

class Texture;

class RawImage : public Widget {
 public:
  const std::shared_ptr<Texture>& texture() const { return texture_; }
  void setTexture(std::shared_ptr<Texture> texture);
  // Sizes the widget to its texture's pixels; without a texture nothing changes.
  void setNativeSize();
  // The part of the texture shown, in texture coordinates (0..1, y from the bottom).
  const Rect& uvRect() const { return uvRect_; }
  void setUvRect(const Rect& rect) { assign(uvRect_, rect); }

 private:
  std::shared_ptr<Texture> texture_;
  Rect uvRect_{0, 0, 1, 1};
};

}  // namespace engine
