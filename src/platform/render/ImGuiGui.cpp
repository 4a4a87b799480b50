/*
 * Turns the engine's window, control and layout calls into Dear ImGui calls inside a private ImGui
 * context. beginPass() feeds screen size, frame time and pointer to ImGui and opens the frame;
 * endPass() closes it into draw data, and outside that span the controls do nothing or give back a
 * neutral value. Controls ask nextItem() for their place, which depends on the innermost entry of
 * groups_, so begin and end calls must pair up. window() gives its content a fresh set of groups
 * and returns the rectangle that dragWindow() may have moved.
 */
#include "platform/render/ImGuiGui.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <filesystem>
#include <string>

#include "platform/engine/Engine.h"
#include "platform/engine/HostError.h"
#include "platform/engine/Pointer.h"
#include "platform/render/TextPainter.h"

namespace render {
namespace {

// Characters beyond the common set that the host's own screens use.
constexpr const char* ExtraGlyphs =
    "总体内存系统属性操作处理器数量显卡类型显存标识供应商识别码设备模式名称项目公司版本发布平台语言屏幕信息分辨率宽高"
    "方向是否全支持输入退出游戏初始化解压资源包中不耗流量消请检查储空间错误找到";

ImVec2 toIm(engine::Vector2 v) { return ImVec2(v.x, v.y); }

// Works on the current ImGui context, so the constructor calls it only after making its own
// context current.
void applyStyle() {
  ImGuiStyle& style = ImGui::GetStyle();
  style.WindowPadding = ImVec2(4, 4);
  style.FramePadding = ImVec2(4, 3);
  style.ItemSpacing = ImVec2(4, 3);
  style.WindowRounding = 2;
  style.WindowMinSize = ImVec2(20, 20);
  style.Colors[ImGuiCol_WindowBg] = ImVec4(0.1f, 0.1f, 0.12f, 0.85f);
}

}  // namespace

// On success the new context stays current; on a font failure it is destroyed and the previous one
// restored before the throw, since the destructor does not run for a half-built object.
ImGuiGui::ImGuiGui(int screenWidth, int screenHeight) {
  std::error_code ec;
  fontBytes_ = static_cast<int64_t>(std::filesystem::file_size(CJK_FONT_FILE, ec));
  if (ec) throw engine::HostError(std::string("cannot read the GUI font ") + CJK_FONT_FILE);
  IMGUI_CHECKVERSION();
  ImGuiContext* previous = ImGui::GetCurrentContext();
  context_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  // With null names ImGui writes no settings or log file into the working directory.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.DisplaySize = ImVec2(static_cast<float>(screenWidth), static_cast<float>(screenHeight));
  static ImVector<ImWchar> ranges;  // the atlas reads them when it builds
  if (ranges.empty()) {
    ImFontGlyphRangesBuilder builder;
    builder.AddRanges(io.Fonts->GetGlyphRangesChineseSimplifiedCommon());
    builder.AddText(ExtraGlyphs);
    builder.AddChar(0xFF1A);  // full-width colon
    builder.BuildRanges(&ranges);
  }
  ImFontConfig config;
  // One sample per pixel keeps the atlas small despite the thousands of Chinese glyphs; snapping
  // puts the glyphs on whole pixels, where they stay sharp without oversampling.
  config.OversampleH = 1;
  config.OversampleV = 1;
  config.PixelSnapH = true;
  font_ = io.Fonts->AddFontFromFileTTF(CJK_FONT_FILE, FONT_SIZE, &config, ranges.Data);
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  // The comma expression builds the atlas only when the font was added, then tests the pixels it
  // gave.
  if (!font_ || (io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h), !pixels)) {
    ImGui::DestroyContext(context_);
    ImGui::SetCurrentContext(previous);
    throw engine::HostError(std::string("cannot load the GUI font ") + CJK_FONT_FILE);
  }
  applyStyle();
}

ImGuiGui::~ImGuiGui() {
  if (ImGui::GetCurrentContext() == context_) ImGui::SetCurrentContext(nullptr);
  ImGui::DestroyContext(context_);
}

void ImGuiGui::beginPass(engine::Engine& engine) {
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(static_cast<float>(engine.screenWidth()), static_cast<float>(engine.screenHeight()));
  double dt = engine.time().deltaTime();
  // ImGui needs a positive time step, so a frame with no elapsed time counts as a sixtieth of a
  // second.
  io.DeltaTime = dt > 0 ? static_cast<float>(dt) : 1.0f / 60.0f;
  const engine::Pointer& pointer = engine.pointer();
  io.MousePos = toIm(pointer.position());
  // A press and its release within one frame still make a click: the button reads as held for the
  // frame of the press.
  io.MouseDown[0] = pointer.held() || pointer.pressedThisFrame();
  ImGui::NewFrame();
  contentColor_ = {1, 1, 1, 1};
  groups_.clear();
  inPass_ = true;
}

void ImGuiGui::endPass() {
  if (!inPass_) return;
  inPass_ = false;
  ImGui::Render();
}

// The first item of a horizontal group starts its line; only later ones join it through
// SameLine(). The count also tells endVertical() whether the group stayed empty.
void ImGuiGui::nextItem() {
  if (groups_.empty()) return;
  Group& g = groups_.back();
  if (g.horizontal && g.items > 0) ImGui::SameLine();
  ++g.items;
}

// A negative width is a margin kept free at the right: with 300 pixels available, -100 gives 200,
// and -400 gives the minimum of 1. Zero passes through unchanged.
float ImGuiGui::resolveWidth(float width) const {
  if (width >= 0) return width;
  return std::max(1.0f, ImGui::GetContentRegionAvail().x + width);
}

// The caller must pass the returned rectangle in again on the next frame, because the stored one
// is overwritten here and a drag would otherwise be lost.
engine::Rect ImGuiGui::window(int id, const engine::Rect& rect, const std::function<void()>& content,
                              std::string_view title) {
  if (!inPass_) return rect;
  // This reference and current_ stay valid when nested windows add entries, as an unordered_map
  // does not move its elements.
  WindowState& state = windows_[id];
  state.rect = rect;
  ImGui::SetNextWindowPos(ImVec2(rect.x, rect.y), ImGuiCond_Always);
  ImGui::SetNextWindowSize(ImVec2(rect.width, rect.height), ImGuiCond_Always);
  // ImGui hides what follows ## but includes it in the identity, so windows with equal titles stay
  // apart by id.
  std::string name = std::string(title) + "##window" + std::to_string(id);
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                                 ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                                 ImGuiWindowFlags_NoScrollbar;
  WindowState* outer = current_;
  current_ = &state;
  auto outerGroups = std::move(groups_);
  groups_.clear();
  int outerScrolls = scrollViews_;
  scrollViews_ = 0;
  // End() must follow Begin() even when it returns false and the content is skipped.
  if (ImGui::Begin(name.c_str(), nullptr, flags)) content();
  ImGui::End();
  scrollViews_ = outerScrolls;
  groups_ = std::move(outerGroups);
  current_ = outer;
  return state.rect;
}

// The strip is relative to the window's corner and cut to its size: in a window 200 wide, a strip
// 10000 wide ends at 200.
void ImGuiGui::dragWindow(const engine::Rect& strip) {
  if (!inPass_ || !current_) return;
  WindowState& state = *current_;
  const ImGuiIO& io = ImGui::GetIO();
  ImVec2 origin = ImGui::GetWindowPos();
  ImVec2 min(origin.x + strip.x, origin.y + strip.y);
  ImVec2 max(std::min(origin.x + strip.x + strip.width, origin.x + state.rect.width),
             std::min(origin.y + strip.y + strip.height, origin.y + state.rect.height));
  // The press itself moves nothing: the pointer may have jumped there.
  const bool wasDragging = state.dragging;
  if (io.MouseClicked[0] && ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) &&
      ImGui::IsMouseHoveringRect(min, max, false))
    state.dragging = true;
  if (!io.MouseDown[0]) state.dragging = false;
  if (wasDragging && state.dragging) {
    // ImGui already placed the window for this frame, so the move shows once the caller passes the
    // returned rectangle back.
    state.rect.x += io.MouseDelta.x;
    state.rect.y += io.MouseDelta.y;
  }
}

namespace {
// Keeps the text colour pushed for its own lifetime; it needs a named variable, since a temporary
// would pop the colour before the control is drawn.
struct TextColour {
  explicit TextColour(const engine::Color& c) { ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(c.r, c.g, c.b, c.a)); }
  ~TextColour() { ImGui::PopStyleColor(); }
};
}  // namespace

bool ImGuiGui::button(std::string_view text, engine::GuiSize size) {
  if (!inPass_) return false;
  nextItem();
  TextColour colour(contentColor_);
  std::string label(text);
  return ImGui::Button(label.c_str(), ImVec2(size.width < 0 ? resolveWidth(size.width) : size.width, size.height));
}

bool ImGuiGui::toggle(bool on, std::string_view text) {
  if (!inPass_) return on;
  nextItem();
  TextColour colour(contentColor_);
  // ImGui derives a control's identity from its label, so an empty text gets a hidden one.
  std::string label = text.empty() ? std::string("##toggle") : std::string(text);
  bool value = on;
  ImGui::Checkbox(label.c_str(), &value);
  return value;
}

// Draws straight into the window's draw list, which does not advance the layout; the Dummy at the
// end reserves the space. A one-line label at most 16 high takes 16 + 2 * 3 = 22 pixels, the
// height of a default button.
void ImGuiGui::label(std::string_view text, engine::GuiSize size) {
  if (!inPass_) return;
  nextItem();
  TextBlock block = measureText(font_, FONT_SIZE, text);
  float width = size.width == 0 ? block.size.x : resolveWidth(size.width);
  float height = size.height > 0 ? size.height : std::max(block.size.y, FONT_SIZE);
  ImVec2 at = ImGui::GetCursorScreenPos();
  at.y += ImGui::GetStyle().FramePadding.y;  // line up with the text of buttons beside it
  ImDrawList* list = ImGui::GetWindowDrawList();
  list->PushClipRect(at, ImVec2(at.x + width, at.y + height), true);
  drawText(list, font_, FONT_SIZE, at, contentColor_, text);
  list->PopClipRect();
  ImGui::Dummy(ImVec2(std::max(width, 1.0f), height + ImGui::GetStyle().FramePadding.y * 2));
}

void ImGuiGui::graph(const std::vector<float>& values, float top, std::string_view caption, engine::GuiSize size) {
  if (!inPass_) return;
  nextItem();
  TextColour colour(contentColor_);
  std::string overlay(caption);
  // The scale starts at 0; without a positive top, FLT_MAX lets ImGui fit the upper end to the
  // values.
  ImGui::PlotLines(("##graph " + overlay).c_str(), values.data(), static_cast<int>(values.size()), 0, overlay.c_str(), 0, top > 0 ? top : FLT_MAX,
                   ImVec2(size.width < 0 ? resolveWidth(size.width) : size.width, size.height > 0 ? size.height : 80));
}

engine::Vector2 ImGuiGui::beginScrollView(engine::Vector2 position, float height, engine::GuiStyle style) {
  if (!inPass_) return position;
  nextItem();
  // Views are numbered by call order within a window, so opening them in another order swaps their
  // ImGui state.
  int id = scrollViews_++;
  std::string name = "##scroll" + std::to_string(id);
  ImGui::BeginChild(name.c_str(), ImVec2(0, height), style == engine::GuiStyle::Box, ImGuiWindowFlags_HorizontalScrollbar);
  auto known = scrolls_.find(id);
  // Passing the stored position back leaves ImGui's own scrolling alone. A scroll set here takes
  // effect at the child's next Begin, so the value read below is still the old one.
  if (known == scrolls_.end() || !(known->second == position)) {
    ImGui::SetScrollX(position.x);
    ImGui::SetScrollY(position.y);
  }
  engine::Vector2 now{ImGui::GetScrollX(), ImGui::GetScrollY()};
  scrolls_[id] = now;
  groups_.push_back({false, style});
  return now;
}

void ImGuiGui::endScrollView() {
  if (!inPass_) return;
  if (!groups_.empty()) groups_.pop_back();
  ImGui::EndChild();
}

// The clipper calls draw only for rows near the visible part and skips the rest by height, so rows
// must be equally high. The pushed index keeps equal labels in different rows apart.
void ImGuiGui::rows(int count, const std::function<void(int)>& draw) {
  if (!inPass_ || count <= 0) return;
  ImGuiListClipper clipper;
  clipper.Begin(count);
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      ImGui::PushID(i);
      draw(i);
      ImGui::PopID();
    }
  }
}

void ImGuiGui::beginHorizontal(engine::GuiStyle style) {
  if (!inPass_) return;
  // Runs before the push, so the new group counts as one item of the enclosing group.
  nextItem();
  ImGui::BeginGroup();
  groups_.push_back({true, style});
}

void ImGuiGui::endHorizontal() { endVertical(); }

void ImGuiGui::beginVertical(engine::GuiStyle style) {
  if (!inPass_) return;
  nextItem();
  ImGui::BeginGroup();
  groups_.push_back({false, style});
}

void ImGuiGui::endVertical() {
  if (!inPass_ || groups_.empty()) return;
  Group g = groups_.back();
  groups_.pop_back();
  if (g.items == 0) ImGui::Dummy(ImVec2(0, 0));
  ImGui::EndGroup();
  // The frame waits for EndGroup(), which makes the whole group the last item: one spanning 10,10
  // to 110,40 is framed from 8,8 to 112,42.
  if (g.style == engine::GuiStyle::Box) {
    ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    ImGui::GetWindowDrawList()->AddRect(ImVec2(min.x - 2, min.y - 2), ImVec2(max.x + 2, max.y + 2),
                                        IM_COL32(110, 110, 120, 255));
  }
}

std::vector<engine::LoadedFont> ImGuiGui::fonts() const { return {{"wqy-microhei", fontBytes_}}; }

}  // namespace render
