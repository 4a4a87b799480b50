// Draws and measures rich text (several lines, runs of one style) in the CJK font with an ImGui draw
// list; bold is drawn twice a pixel apart, italic slanted by the same trick's sideways shift.
#pragma once
#include <string_view>

#include <imgui.h>

#include "platform/engine/Vector.h"

namespace render {

struct TextBlock {
  ImVec2 size;  // width of the widest line, height of all lines
};

TextBlock measureText(ImFont* font, float fontSize, std::string_view text);
// Draws text with its top-left corner at `at`, runs without a colour of their own in `color`; the
// draw list's clip rectangle cuts what does not fit.
void drawText(ImDrawList* list, ImFont* font, float fontSize, ImVec2 at, const engine::Color& color,
              std::string_view text);

ImU32 toImColor(const engine::Color& color);

// Hands one draw list of a screen of `size` to the SDL renderer backend.
void renderDrawList(ImDrawList* list, ImVec2 size);

}  // namespace render
