#include "platform/engine/Graphic.h"

#include "platform/engine/Engine.h"

namespace engine {

void Graphic::setDirty() { dirty_ = true; }

void Graphic::onEnable() {
  engine().addGraphic(*this);
  dirty_ = true;
}

void Graphic::onDisable() { engine().removeGraphic(*this); }

}  // namespace engine
