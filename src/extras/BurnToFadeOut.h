// BurnToFadeOut: drives a dissolve. It takes the material of the UI image on its object when it
// wakes and writes its animated alphaCutoff to the material's "_Cutoff" whenever the value changes
// (the first frame writes it unless it is exactly -1). Main thread only.
#pragma once
#include <memory>

#include "platform/engine/Component.h"
#include "platform/engine/Material.h"

class BurnToFadeOut : public engine::Component {
 public:
  std::shared_ptr<engine::Material> material;
  float _alphaCutoff = -1.0f;  // last value written
  float alphaCutoff = 0;       // the wanted value (animated by the scene)

  void awake() override;
  void update() override;
};
