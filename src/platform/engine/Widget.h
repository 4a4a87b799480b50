// UI widgets: components that draw on the canvas at a local position and size, in a colour. A widget's
// screen position is the sum of the local positions of the widgets on its object and its ancestors
// (the canvas has its origin at the screen's top-left corner); its rectangle of its size is centred
// there. Moving an object under another parent keeps its widgets where they are on screen.
// Every change of what a widget shows goes to one change listener (the player echoes the loading
// screen from it to the terminal). Main thread only.
#pragma once
#include <functional>

#include "platform/engine/Component.h"
#include "platform/engine/Vector.h"

namespace engine {

class Widget : public Component {
 public:
  using ChangeListener = std::function<void(const Widget&)>;
  // One listener for all widgets; an empty function removes it.
  static void setChangeListener(ChangeListener listener);

  const Vector3& localPosition() const { return localPosition_; }
  void setLocalPosition(const Vector3& position);
  const Vector2& size() const { return size_; }
  void setSize(const Vector2& size);
  const Color& color() const { return color_; }
  void setColor(const Color& color);

  // The rectangle in screen pixels; setting it moves and sizes the widget.
  Rect screenRect() const;
  void setScreenRect(const Rect& rect);
  // The sum of the local positions of the widgets on the ancestors of the object.
  Vector2 parentOrigin() const;
  // The origin that children of `object` are placed from: the first widget's local position on
  // `object` and on each of its ancestors, summed.
  static Vector2 originOf(const SceneObject* object);
  // Shifts the widgets of `object` by `delta`, or those of its nearest descendants when it has none,
  // so that its subtree stays on screen after its origin moved by -delta.
  static void shiftSubtree(SceneObject& object, Vector2 delta);

 protected:
  // Subclasses call this after a change of what they show.
  void changed() const;

  // Assigns and notifies only when the value differs.
  template <class T>
  void assign(T& field, const T& value) {
    if (field == value) return;
    field = value;
    changed();
  }

 private:
  Vector3 localPosition_;
  Vector2 size_{100, 100};
  Color color_{1, 1, 1, 1};
};

}  // namespace engine
