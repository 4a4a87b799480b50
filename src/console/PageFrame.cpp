/*
 * Draws label and value rows in the given order, alone or inside a titled box, and formats memory
 * figures for them.
 */
#include "console/PageFrame.h"

#include "console/InformationPages.h"
#include "platform/engine/Gui.h"

void drawRows(engine::Gui& gui, const PageRows& rows) {
  for (const auto& [label, value] : rows) ConsolePage::DrawItem(gui, label, value);
}

void drawPageFrame(engine::Gui& gui, const std::string& title, const PageRows& rows) {
  gui.beginVertical();
  gui.label(title);
  gui.beginVertical(engine::GuiStyle::Box);
  drawRows(gui, rows);
  gui.endVertical();
  gui.endVertical();
}

std::string megabytes(const std::optional<int>& value, const char* unit) {
  // Only a missing value gives the not-available text; a present 0 still prints with its unit.
  return value ? std::to_string(*value) + unit : NotAvailable;
}
