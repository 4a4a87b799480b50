// Information / Input: the pointer as mouse and touch; this host has no keyboard text input, IME
// or sensors.
#include "console/InformationPages.h"
#include "console/PageFrame.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Gui.h"
#include "platform/engine/Pointer.h"

namespace {

class InputSummaryInformationWindow : public ScrollableDebuggerWindowBase {
 public:
  void OnDrawScrollableWindow(engine::Gui& gui, engine::Engine& e) override {
    gui.setContentColor({1, 1, 1, 1});
    const engine::Pointer& p = e.pointer();
    std::vector<Touch> touches;
    // A held pointer is reported as one touch at full pressure. The order of the tests matters:
    // the frame of the press is "Began" even if the pointer also moved in it, and only later
    // frames are told apart by a zero delta. Without a press the list stays empty, so the count is
    // 0 and the touches row is blank.
    if (p.held())
      touches.push_back({p.position(), p.delta(), p.position(), 1.0f,
                         p.pressedThisFrame() ? "Began" : (p.delta() == engine::Vector2{} ? "Stationary" : "Moved")});
    // Built after the touch list because the last two rows read it.
    PageRows rows{
        {"Back Button Leaves App:", boolText(false)},
        {"Device Orientation:", "Unknown"},
        {"Mouse Present:", boolText(true)},
        {"Mouse Position:", vectorText(p.screenPosition())},
        {"Mouse Scroll Delta:", vectorText(engine::Vector2{})},
        {"Any Key:", boolText(false)},
        {"Any Key Down:", boolText(false)},
        {"Input String:", ""},
        {"IME Is Selected:", boolText(false)},
        {"IME Composition Mode:", "Auto"},
        {"Compensate Sensors:", boolText(false)},
        {"Composition Cursor Position:", vectorText(engine::Vector2{})},
        {"Composition String:", ""},
        {"Touch Supported:", boolText(false)},
        {"Touch Pressure Supported:", boolText(false)},
        {"Stylus Touch Supported:", boolText(false)},
        {"Simulate Mouse With Touches:", boolText(true)},
        {"Multi Touch Enabled:", boolText(false)},
        {"Touch Count:", std::to_string(touches.size())},
        {"Touches:", GetTouchesString(touches)},
    };
    // The frame is written out here instead of using drawPageFrame because the rows sit in a
    // scroll view inside the box. The groups must be closed in the reverse order of their opening.
    gui.beginVertical();
    gui.label("<b>输入设备信息</b>");
    gui.beginVertical(engine::GuiStyle::Box);
    // The returned offset is stored and passed in again on the next draw; without that the view
    // could not stay where the user scrolled it.
    _scrollSystemView = gui.beginScrollView(_scrollSystemView, 300, engine::GuiStyle::None);
    drawRows(gui, rows);
    gui.endScrollView();
    gui.endVertical();
    gui.endVertical();
  }

 private:
  engine::Vector2 _scrollSystemView;
};

}  // namespace

std::unique_ptr<ConsolePage> makeInputPage() { return std::make_unique<InputSummaryInformationWindow>(); }
