#include "platform/engine/Text.h"

namespace engine {

void Text::setText(const std::string& text) { update(text_, text); }
void Text::setAlignment(Alignment alignment) { update(alignment_, alignment); }

}  // namespace engine
