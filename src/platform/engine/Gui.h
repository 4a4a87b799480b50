// The engine's immediate-mode GUI: what components call in their GUI pass. Windows with an id, a
// title and a rectangle that dragging changes, drag strips, buttons, toggles, labels with the rich-text
// tags <b>, <i> and <color=NAME|#RRGGBB>, line graphs, scroll views, horizontal and vertical groups, flexible space
// and the content colour. The engine holds one; without a renderer it is this do-nothing base, whose
// controls are never pressed. Main thread only.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Vector.h"

namespace engine {

enum class GuiStyle { None, Box };

// A width or height of a control: 0 is the natural size, a positive number is fixed, a negative one
// fills the room left in the group up to that many pixels before its end.
struct GuiSize {
  float width = 0, height = 0;
};

struct LoadedFont {
  std::string name;
  int64_t bytes = 0;
};

class Gui {
 public:
  virtual ~Gui() = default;

  // Draws a window at rect whose content() draws its controls, and returns its rectangle after
  // dragging.
  virtual Rect window(int id, const Rect& rect, const std::function<void()>& content, std::string_view title) {
    (void)id, (void)title;
    content();
    return rect;
  }
  // Makes a strip of the current window (in window coordinates) its drag handle.
  virtual void dragWindow(const Rect& strip) { (void)strip; }
  // True in the pass in which the button was clicked.
  virtual bool button(std::string_view text, GuiSize size = {}) {
    (void)text, (void)size;
    return false;
  }
  // Returns the toggle's new state.
  virtual bool toggle(bool on, std::string_view text) {
    (void)text;
    return on;
  }
  virtual void label(std::string_view text, GuiSize size = {}) { (void)text, (void)size; }
  // A line graph of values, from 0 to top (the largest value when top is 0), with a caption over it.
  virtual void graph(const std::vector<float>& values, float top, std::string_view caption, GuiSize size) {
    (void)values, (void)top, (void)caption, (void)size;
  }
  // Returns the scroll position after the user scrolled; height 0 takes the room left.
  virtual Vector2 beginScrollView(Vector2 position, float height, GuiStyle style) {
    (void)height, (void)style;
    return position;
  }
  virtual void endScrollView() {}
  // Rows of equal height in a scroll view: draw(i) runs only for the rows in view.
  virtual void rows(int count, const std::function<void(int)>& draw) { (void)count, (void)draw; }
  virtual void beginHorizontal(GuiStyle style = GuiStyle::None) { (void)style; }
  virtual void endHorizontal() {}
  virtual void beginVertical(GuiStyle style = GuiStyle::None) { (void)style; }
  virtual void endVertical() {}
  virtual void flexibleSpace() {}
  // The fonts the GUI holds, for the engine's list of loaded objects.
  virtual std::vector<LoadedFont> fonts() const { return {}; }

  // The colour of the controls drawn next.
  const Color& contentColor() const { return contentColor_; }
  void setContentColor(const Color& color) { contentColor_ = color; }

 protected:
  Color contentColor_{1, 1, 1, 1};
};

}  // namespace engine
