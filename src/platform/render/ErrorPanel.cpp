/*
 * Draws the error panel with a draw list of its own, outside any ImGui window, so it can be
 * rendered after the GUI's draw data. The list is kept between calls and emptied at the start of
 * each draw.
 */
#include "platform/render/ErrorPanel.h"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "platform/engine/ErrorNotice.h"
#include "platform/render/TextPainter.h"

namespace render {
namespace {

constexpr float FONT_SIZE = 18;
constexpr float PADDING = 12;
const engine::Color BACKGROUND{0.45f, 0.04f, 0.04f, 0.92f};
const engine::Color TITLE{1, 1, 1, 1};
const engine::Color DETAIL{1, 0.85f, 0.85f, 1};

}  // namespace

ErrorPanel::ErrorPanel(ImFont* font) : font_(font), list_(std::make_unique<ImDrawList>(ImGui::GetDrawListSharedData())) {}

ErrorPanel::~ErrorPanel() = default;

void ErrorPanel::draw(const engine::ShownError& error, int screenWidth, int screenHeight) {
  const float w = static_cast<float>(screenWidth), h = static_cast<float>(screenHeight);
  const float line = FONT_SIZE * 1.25f;
  std::string title = error.where.empty() ? error.message : error.where + ": " + error.message;
  // A line takes 18 * 1.25 = 22.5 pixels, so a title with two traceback lines gives 24 + 67.5 =
  // 91.5. A long traceback stops at the screen's height and is clipped below.
  const float height = std::min(h, PADDING * 2 + line * static_cast<float>(1 + error.traceback.size()));
  const float top = h - height;

  ImDrawList& list = *list_;
  list._ResetForNewFrame();
  list.PushClipRect(ImVec2(0, 0), ImVec2(w, h));
  list.PushTextureID(ImGui::GetIO().Fonts->TexID);
  list.AddRectFilled(ImVec2(0, top), ImVec2(w, h), toImColor(BACKGROUND));
  list.PushClipRect(ImVec2(PADDING, top), ImVec2(w - PADDING, h), true);
  float y = top + PADDING;
  drawText(&list, font_, FONT_SIZE, ImVec2(PADDING, y), TITLE, title);
  for (const std::string& frame : error.traceback) {
    y += line;
    drawText(&list, font_, FONT_SIZE, ImVec2(PADDING * 3, y), DETAIL, frame);
  }

  renderDrawList(&list, ImVec2(w, h));
}

}  // namespace render
