// Information / screen: the screen the player simulates (or the window's display).
#include <cmath>

#include "console/InformationPages.h"
#include "console/PageFrame.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Gui.h"

namespace {

// Asks the engine for size, rate and sleep timeout on each draw, so a change shows the next time
// the page is drawn.
class ScreenInformationWindow : public ScrollableDebuggerWindowBase {
 public:
  void OnDrawScrollableWindow(engine::Gui& gui, engine::Engine& e) override {
    gui.setContentColor({1, 1, 1, 1});
    const engine::GraphicsInfo& g = e.graphicsInfo();
    // When no refresh rate is reported, the target frame rate stands in for it, rounded to the
    // nearest whole number: 59.94 becomes 60.
    Resolution current{e.screenWidth(), e.screenHeight(),
                       g.refreshRate ? *g.refreshRate : static_cast<int>(std::lround(e.targetFrameRate()))};
    // Orientation is derived from the size alone, and a square screen counts as landscape.
    bool landscape = current.width >= current.height;
    // The last row lists just the current resolution, so it repeats the text of the first, for
    // example "1280 x 720 @ 60Hz". A missing DPI gives the not-available text.
    drawPageFrame(gui, "<b>屏幕信息</b>",
                  {
                      {"分辨率", GetResolutionString(current)},
                      {"宽", std::to_string(current.width) + " px "},
                      {"高", std::to_string(current.height) + " px "},
                      {"屏幕 DPI", g.dpi ? fixed(*g.dpi, 2) : NotAvailable},
                      {"屏幕方向", landscape ? "LandscapeLeft" : "Portrait"},
                      {"是否全屏", boolText(false)},
                      {"Sleep Timeout", GetSleepTimeoutDescription(e.sleepTimeout())},
                      {"Cursor Visible", boolText(true)},
                      {"Cursor Lock State", "None"},
                      {"Auto Landscape Left", boolText(false)},
                      {"Auto Landscape Right", boolText(false)},
                      {"Auto Portrait", boolText(false)},
                      {"Auto Portrait Upside Down", boolText(false)},
                      {"支持分辨率", GetResolutionsString({current})},
                  });
  }
};

}  // namespace

std::unique_ptr<ConsolePage> makeScreenPage() { return std::make_unique<ScreenInformationWindow>(); }
