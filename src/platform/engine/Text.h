// The text widget: a line or block of text placed by one of nine anchors inside its rectangle,
// wrapped at word boundaries to the rectangle's width unless told not to.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/Widget.h"

namespace engine {

enum class Alignment {
  UpperLeft, UpperCenter, UpperRight,
  MiddleLeft, MiddleCenter, MiddleRight,
  LowerLeft, LowerCenter, LowerRight,
};

// "UpperLeft" ... "LowerRight"; none for any other name.
std::optional<Alignment> alignmentNamed(std::string_view name);
const char* alignmentName(Alignment alignment);

class Text : public Widget {
 public:
  const std::string& text() const { return text_; }
  void setText(const std::string& text);
  Alignment alignment() const { return alignment_; }
  void setAlignment(Alignment alignment);
  int fontSize() const { return fontSize_; }
  // At least 1 pixel; larger sizes than MAXIMUM_FONT_SIZE are clamped.
  void setFontSize(int size);
  static constexpr int MAXIMUM_FONT_SIZE = 512;
  bool wrap() const { return wrap_; }
  void setWrap(bool wrap);

 private:
  std::string text_;
  Alignment alignment_ = Alignment::UpperLeft;
  int fontSize_ = 24;
  bool wrap_ = true;
};

}  // namespace engine
