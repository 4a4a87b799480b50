/*
 * Splits rich text into lines of styled runs and uses that one split both to measure a block and
 * to queue its glyphs on an ImGui draw list. Measuring and drawing advance by the same run widths
 * and the same line step, fontSize, so the two must change together. Nothing reaches the renderer
 * until the filled list is handed to the SDL backend.
 */
#include "platform/render/TextPainter.h"

#include <imgui_impl_sdlrenderer.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/render/RichText.h"

namespace render {
namespace {

// The runs of each line; "\r" is dropped, so "\r\n" ends a line as "\n" does.
std::vector<std::vector<TextRun>> lines(std::string_view text) {
  // Starts with one empty line, so empty text still measures one line high; "a\n\nb" gives three
  // lines, the middle one without runs.
  std::vector<std::vector<TextRun>> out(1);
  for (TextRun& run : parseRichText(text)) {
    size_t start = 0;
    std::string& s = run.text;
    std::erase(s, '\r');
    while (true) {
      size_t nl = s.find('\n', start);
      TextRun piece{s.substr(start, nl == std::string::npos ? std::string::npos : nl - start), run.bold, run.italic,
                    run.color};
      if (!piece.text.empty()) out.back().push_back(std::move(piece));
      if (nl == std::string::npos) break;
      out.emplace_back();
      start = nl + 1;
    }
  }
  return out;
}

float runWidth(ImFont* font, float fontSize, const TextRun& run) {
  ImVec2 s = font->CalcTextSizeA(fontSize, FLT_MAX, 0, run.text.data(), run.text.data() + run.text.size());
  // The extra pixel makes room for bold's second copy, which drawText sets one pixel to the right.
  return s.x + (run.bold ? 1.0f : 0.0f);
}

}  // namespace

ImU32 toImColor(const engine::Color& c) {
  auto clamp = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
  return ImGui::ColorConvertFloat4ToU32(ImVec4(clamp(c.r), clamp(c.g), clamp(c.b), clamp(c.a)));
}

TextBlock measureText(ImFont* font, float fontSize, std::string_view text) {
  auto all = lines(text);
  float width = 0;
  for (const auto& line : all) {
    float w = 0;
    for (const auto& run : line) w += runWidth(font, fontSize, run);
    width = std::max(width, w);
  }
  return {ImVec2(width, fontSize * static_cast<float>(all.size()))};
}

void drawText(ImDrawList* list, ImFont* font, float fontSize, ImVec2 at, const engine::Color& color,
              std::string_view text) {
  float y = at.y;
  for (const auto& line : lines(text)) {
    float x = at.x;
    for (const auto& run : line) {
      // A run's own colour replaces the text's, but the alphas multiply: 0.5 in a text at 0.5
      // draws at 0.25.
      engine::Color c = run.color ? engine::Color{run.color->r, run.color->g, run.color->b, run.color->a * color.a} : color;
      ImU32 col = toImColor(c);
      const char* b = run.text.data();
      const char* e = b + run.text.size();
      float shift = run.italic ? 1.0f : 0.0f;
      list->AddText(font, fontSize, ImVec2(x + shift, y), col, b, e);
      if (run.bold) list->AddText(font, fontSize, ImVec2(x + shift + 1, y), col, b, e);
      x += runWidth(font, fontSize, run);
    }
    y += fontSize;
  }
}

void renderDrawList(ImDrawList* list, ImVec2 size) {
  // The array and the draw data live only for this call, so the backend has to be done with them
  // when it returns.
  ImDrawList* lists[] = {list};
  ImDrawData data;
  data.Valid = true;
  data.CmdLists = lists;
  data.CmdListsCount = 1;
  data.TotalVtxCount = list->VtxBuffer.Size;
  data.TotalIdxCount = list->IdxBuffer.Size;
  data.DisplayPos = ImVec2(0, 0);
  data.DisplaySize = size;
  data.FramebufferScale = ImVec2(1, 1);
  ImGui_ImplSDLRenderer_RenderDrawData(&data);
}

}  // namespace render
