// The engine's immediate-mode GUI on Dear ImGui. The engine's pointer drives it; the CJK font is in
// its atlas. A pass is beginPass() ... the components' GUI calls ... endPass(); drawing the result
// is the renderer's business (ImGui's draw data after endPass). Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/engine/Gui.h"

struct ImGuiContext;
struct ImFont;

namespace engine {
class Engine;
}

namespace render {

// The font file of the GUI and of text widgets.
constexpr const char* CJK_FONT_FILE = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

class ImGuiGui : public engine::Gui {
 public:
  // Throws engine::HostError when the font cannot be loaded.
  ImGuiGui(int screenWidth, int screenHeight);
  ~ImGuiGui() override;
  ImGuiGui(const ImGuiGui&) = delete;
  ImGuiGui& operator=(const ImGuiGui&) = delete;

  void beginPass(engine::Engine& engine);
  void endPass();
  bool inPass() const { return inPass_; }
  ImFont* font() const { return font_; }
  static constexpr float FONT_SIZE = 16;

  engine::Rect window(int id, const engine::Rect& rect, const std::function<void()>& content,
                      std::string_view title) override;
  void dragWindow(const engine::Rect& strip) override;
  bool button(std::string_view text, engine::GuiSize size) override;
  bool toggle(bool on, std::string_view text) override;
  void label(std::string_view text, engine::GuiSize size) override;
  void graph(const std::vector<float>& values, float top, std::string_view caption, engine::GuiSize size) override;
  engine::Vector2 beginScrollView(engine::Vector2 position, float height, engine::GuiStyle style) override;
  void endScrollView() override;
  void rows(int count, const std::function<void(int)>& draw) override;
  void beginHorizontal(engine::GuiStyle style) override;
  void endHorizontal() override;
  void beginVertical(engine::GuiStyle style) override;
  void endVertical() override;
  void flexibleSpace() override {}
  std::vector<engine::LoadedFont> fonts() const override;

 private:
  struct Group {
    bool horizontal;
    engine::GuiStyle style;
    int items = 0;
  };
  struct WindowState {
    engine::Rect rect;
    bool dragging = false;
  };
  // Places the next control: beside the previous one in a horizontal group.
  void nextItem();
  float resolveWidth(float width) const;

  ImGuiContext* context_ = nullptr;
  ImFont* font_ = nullptr;
  int64_t fontBytes_ = 0;
  bool inPass_ = false;
  std::vector<Group> groups_;
  std::unordered_map<int, WindowState> windows_;
  WindowState* current_ = nullptr;
  int scrollViews_ = 0;
  std::unordered_map<int, engine::Vector2> scrolls_;
};

}  // namespace render
