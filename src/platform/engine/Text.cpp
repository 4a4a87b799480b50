/*
 * Maps alignments to and from their names, and passes the text widget's property changes through
 * assign.
 */
#include "platform/engine/Text.h"

#include <array>

namespace engine {
namespace {

// In the enum's order: row by row from the top, left to right.
constexpr std::array<const char*, 9> alignmentNames{
    "UpperLeft", "UpperCenter", "UpperRight", "MiddleLeft", "MiddleCenter",
    "MiddleRight", "LowerLeft", "LowerCenter", "LowerRight",
};

}  // namespace

std::optional<Alignment> alignmentNamed(std::string_view name) {
  // The table index is the enum value: "MiddleCenter" matches at index 4, the fifth enumerator.
  // Case must match.
  for (size_t i = 0; i < alignmentNames.size(); ++i)
    if (name == alignmentNames[i]) return static_cast<Alignment>(i);
  return std::nullopt;
}

// Indexes the table directly, so the argument must be one of the nine enumerators.
const char* alignmentName(Alignment alignment) { return alignmentNames[static_cast<size_t>(alignment)]; }

void Text::setText(const std::string& text) { assign(text_, text); }
void Text::setAlignment(Alignment alignment) { assign(alignment_, alignment); }
// A size of 0 becomes 1, and 600 becomes 512.
void Text::setFontSize(int size) { assign(fontSize_, size < 1 ? 1 : size > MAXIMUM_FONT_SIZE ? MAXIMUM_FONT_SIZE : size); }
void Text::setWrap(bool wrap) { assign(wrap_, wrap); }

}  // namespace engine
