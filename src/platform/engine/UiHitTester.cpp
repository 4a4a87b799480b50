/*
 * Finds which widgets under the tester's own object cover a point. raycast gathers the active
 * subtree in drawing order, places each widget by summing local positions, and appends the hits in
 * reverse order, topmost first. A tester registers itself with the engine in awake and leaves in
 * onDestroy.
 */
#include "platform/engine/UiHitTester.h"

#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Widget.h"

namespace engine {
namespace {

bool covers(Vector2 centre, Vector2 size, Vector2 point) {
  // abs lets a negative size cover the same area as a positive one; the edges count as inside.
  float halfW = std::abs(size.x) / 2, halfH = std::abs(size.y) / 2;
  return point.x >= centre.x - halfW && point.x <= centre.x + halfW && point.y >= centre.y - halfH &&
         point.y <= centre.y + halfH;
}

// Widgets of the subtree in drawing order (parents before children, siblings in order).
void collect(const SceneObject& object, std::vector<Widget*>& out) {
  // An inactive or destroyed object hides its whole subtree.
  if (object.destroyed() || !object.activeSelf()) return;
  for (auto& c : object.components())
    if (auto* w = dynamic_cast<Widget*>(c.get()); w && !w->destroyed() && w->enabled()) out.push_back(w);
  for (auto& child : object.children()) collect(*child, out);
}

}  // namespace

void UiHitTester::awake() { engine().addHitTester(*this); }
void UiHitTester::onDestroy() { engine().removeHitTester(*this); }

Vector2 UiHitTester::screenPosition(const Widget& widget) const {
  Vector2 at;
  // The tester's own object is the origin and is not added: a widget at (5, 0) in a parent at
  // (100, 20) ends up at (105, 20).
  for (const SceneObject* o = &widget.sceneObject(); o && o != &sceneObject(); o = o->parent()) {
    if (auto* w = o->getComponent<Widget>()) {
      at.x += w->localPosition().x;
      at.y += w->localPosition().y;
    }
  }
  return at;
}

void UiHitTester::raycast(const UiEventData& data, std::vector<UiHit>& results) const {
  if (!isActiveAndEnabled()) return;
  std::vector<Widget*> widgets;
  collect(sceneObject(), widgets);
  for (auto it = widgets.rbegin(); it != widgets.rend(); ++it)
    if (covers(screenPosition(**it), (*it)->size(), data.position)) results.push_back({*it, &(*it)->sceneObject()});
}

}  // namespace engine
