// A page of the console: drawn anew in every GUI pass of the console from what the engine and the
// system report at that moment. DrawItem is the one row form of the pages: a title 240 wide, then
// the value in the rest of the row.
#pragma once
#include <string>
#include <string_view>

namespace engine {
class Engine;
class Gui;
}  // namespace engine

class ConsolePage {
 public:
  virtual ~ConsolePage() = default;
  virtual void OnDrawScrollableWindow(engine::Gui& gui, engine::Engine& engine) = 0;

  static constexpr float TitleWidth = 240;
  static void DrawItem(engine::Gui& gui, std::string_view title, std::string_view content);
};

// The base of the pages drawn in a scroll view of their own; OnDrawScrollableWindow is empty here.
class ScrollableDebuggerWindowBase : public ConsolePage {
 public:
  void OnDrawScrollableWindow(engine::Gui&, engine::Engine&) override {}
};

// Text forms the pages share.
std::string boolText(bool value);  // "True" / "False"
std::string fixed(double value, int decimals);
