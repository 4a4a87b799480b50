/*
 * Draws the row form of the console pages and turns values into the text shown there.
 */
#include "console/ConsolePage.h"

#include <cstdio>

#include "platform/engine/Gui.h"

void ConsolePage::DrawItem(engine::Gui& gui, std::string_view title, std::string_view content) {
  gui.beginHorizontal();
  gui.label(title, {TitleWidth, 0});
  gui.label(content, {-1, 0});
  gui.endHorizontal();
}

std::string boolText(bool value) { return value ? "True" : "False"; }

std::string fixed(double value, int decimals) {
  // Longer results are cut to 63 characters instead of overrunning the buffer.
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}
