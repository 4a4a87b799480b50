/*
 * Sets the texture a raw image shows and, on request, sizes the widget from the texture's
 * dimensions.
 */
#include "platform/engine/RawImage.h"

#include "platform/engine/Texture.h"

namespace engine {

void RawImage::setTexture(std::shared_ptr<Texture> texture) { assign(texture_, texture); }

void RawImage::setNativeSize() {
  if (!texture_) return;
  setSize({static_cast<float>(texture_->width()), static_cast<float>(texture_->height())});
}

}  // namespace engine
