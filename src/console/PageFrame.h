// The common frame of the information pages: a bold title, then a "box" group of DrawItem rows.
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/ConsolePage.h"

using PageRows = std::vector<std::pair<std::string, std::string>>;

void drawPageFrame(engine::Gui& gui, const std::string& title, const PageRows& rows);
void drawRows(engine::Gui& gui, const PageRows& rows);
// "{value} MB", or the not-available text.
std::string megabytes(const std::optional<int>& value, const char* unit = " MB");
