// Information / Other: one button that quits the game.
#include "console/InformationPages.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Gui.h"

namespace {

class QualityInformationWindow : public ScrollableDebuggerWindowBase {
 public:
  void OnDrawScrollableWindow(engine::Gui& gui, engine::Engine& e) override {
    gui.beginHorizontal();
    // The button is drawn and tested in the same call, so quitting is requested in the pass that
    // reports the click, with no confirmation step in between.
    if (gui.button("退出")) e.requestQuit();
    gui.endHorizontal();
  }
};

}  // namespace

std::unique_ptr<ConsolePage> makeQualityPage() { return std::make_unique<QualityInformationWindow>(); }
