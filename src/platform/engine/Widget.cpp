#include "platform/engine/Widget.h"

#include <utility>

namespace engine {
namespace {
Widget::ChangeListener& listener() {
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

void Widget::changed() const {
  if (auto& l = listener()) l(*this);
}

}  // namespace engine
