#include "platform/engine/Graphic.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Texture.h"

namespace engine {

const std::shared_ptr<Texture>& Graphic::whiteTexture() {
  // Made on first need and kept for the process: every graphic without a texture shares it.
  static const std::shared_ptr<Texture> white = [] {
    constexpr int SIZE = 4;
    auto texture = std::make_shared<Texture>(SIZE, SIZE, TextureFormat::RGBA32, false);
    texture->setName("White");
    for (int y = 0; y < SIZE; ++y)
      for (int x = 0; x < SIZE; ++x) texture->setPixel(x, y, {1, 1, 1, 1});
    texture->apply(false);
    return texture;
  }();
  return white;
}

void Graphic::setDirty() { dirty_ = true; }

void Graphic::onEnable() {
  engine().addGraphic(*this);
  dirty_ = true;
}

void Graphic::onDisable() { engine().removeGraphic(*this); }

}  // namespace engine
