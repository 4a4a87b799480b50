/*
 * Setters pass the new value to assign; the font size is first clamped, so 0 becomes 1 and 600
 * becomes 512.
 */
#include "platform/engine/Text.h"

namespace engine {

void Text::setText(const std::string& text) { assign(text_, text); }
void Text::setAlignment(Alignment alignment) { assign(alignment_, alignment); }
void Text::setFontSize(int size) { assign(fontSize_, size < 1 ? 1 : size > MAXIMUM_FONT_SIZE ? MAXIMUM_FONT_SIZE : size); }

}  // namespace engine
