/*
 * Places widgets by summing local positions up the scene tree and converts between that and screen
 * rectangles. Size changes reach one listener shared by all widgets through changed().
 */
#include "platform/engine/Widget.h"

#include <utility>

#include "platform/engine/SceneObject.h"

namespace engine {
namespace {
Widget::ChangeListener& listener() {
  // Built on first use, so it is ready even for calls made during static initialization.
  static Widget::ChangeListener instance;
  return instance;
}

}  // namespace

void Widget::setChangeListener(ChangeListener l) { listener() = std::move(l); }

void Widget::setLocalPosition(const Vector3& position) { assign(localPosition_, position); }
void Widget::setSize(const Vector2& size) {
  if (size_ == size) return;
  size_ = size;
  changed();
}
void Widget::setColor(const Color& color) { assign(color_, color); }

Vector2 Widget::originOf(const SceneObject* object) {
  Vector2 at;
  // Adds one widget per object, the one getComponent() returns; objects without a widget add
  // nothing, and a null object gives (0, 0).
  for (const SceneObject* o = object; o; o = o->parent())
    if (auto* w = o->getComponent<Widget>()) {
      at.x += w->localPosition().x;
      at.y += w->localPosition().y;
    }
  return at;
}

Vector2 Widget::parentOrigin() const { return originOf(sceneObject().parent()); }

void Widget::shiftSubtree(SceneObject& object, Vector2 delta) {
  if (delta.x == 0 && delta.y == 0) return;
  bool own = false;
  for (const auto& c : object.components())
    if (auto* w = dynamic_cast<Widget*>(c.get()); w && !c->destroyed()) {
      const Vector3& p = w->localPosition();
      w->setLocalPosition({p.x + delta.x, p.y + delta.y, p.z});
      own = true;
    }
  // Children are placed from this object's first widget, which just moved with them.
  if (own) return;
  // Without a widget here, the shift passes down to the nearest widgets below; anything deeper
  // follows through originOf().
  for (const auto& child : object.children()) shiftSubtree(*child, delta);
}

Rect Widget::screenRect() const {
  Vector2 origin = parentOrigin();
  // With parent origin (100, 50), local position (10, 0) and size (40, 20), the centre is (110,
  // 50) and the rectangle starts at (90, 40).
  float cx = origin.x + localPosition_.x, cy = origin.y + localPosition_.y;
  return {cx - size_.x / 2, cy - size_.y / 2, size_.x, size_.y};
}

void Widget::setScreenRect(const Rect& rect) {
  Vector2 origin = parentOrigin();
  // The size goes first, so a listener called from here still sees the old position.
  setSize({rect.width, rect.height});
  setLocalPosition({rect.x + rect.width / 2 - origin.x, rect.y + rect.height / 2 - origin.y, localPosition_.z});
}

void Widget::changed() const {
  if (auto& l = listener()) l(*this);
}

}  // namespace engine
