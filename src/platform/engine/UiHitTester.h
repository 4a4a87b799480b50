// The UI hit tester of a canvas: which widgets below its scene object lie under a screen point.
// A widget covers the rectangle of its size centred on its screen position, which is the sum of the
// local positions of the widgets on its object and on its ancestors up to the canvas (the stand-in's
// canvas has its origin at the screen origin). Main thread only.
#pragma once
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/UiEventData.h"
#include "platform/engine/Vector.h"

namespace engine {

class Widget;

// One widget under the point. Valid until the scene next changes.
struct UiHit {
  Widget* widget = nullptr;
  SceneObject* object = nullptr;
};

class UiHitTester : public Component {
 public:
  // Appends the widgets under data.position, topmost (drawn last) first. Active, enabled widgets
  // count; an inactive or disabled tester reports nothing.
  void raycast(const UiEventData& data, std::vector<UiHit>& results) const;
  // The screen point a widget's rectangle is centred on.
  Vector2 screenPosition(const Widget& widget) const;

  void awake() override;
  void onDestroy() override;
};

}  // namespace engine
