// Information / Environmen: system, graphics device, device and application in one page.
#include <filesystem>

#include "console/InformationPages.h"
#include "console/PageFrame.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Gui.h"

namespace {

// Holds no copy of the data it shows: the rows are built again from the engine on each draw.
class EnvironmentInformationWindow : public ScrollableDebuggerWindowBase {
 public:
  void OnDrawScrollableWindow(engine::Gui& gui, engine::Engine& e) override {
    gui.setContentColor({1, 1, 1, 1});
    const engine::SystemInfo& s = engine::systemInfo();
    const engine::GraphicsInfo& g = e.graphicsInfo();
    // The product name is the last part of the data path without its extension, so
    // "/opt/games/Demo.dat" gives "Demo". An empty path, or one ending in a slash, gives an empty
    // stem, which the product row replaces with the not-available text.
    std::string product = std::filesystem::path(e.dataPath()).stem().string();
    // Model, identifier and product are tested for empty; the other engine strings go in as they
    // are, so an empty one leaves a blank value. Passing nullopt makes megabytes return the
    // not-available text. The explicit "MB" replaces the default unit with its leading space, so
    // 16000 reads "16000MB".
    drawPageFrame(gui, "<b>系统属性</b>",
                  {
                      {"操作系统：", s.operatingSystem},
                      {"系统内存：", megabytes(s.systemMemoryMB, "MB")},
                      {"处理器：", s.processorType},
                      {"处理器数量：", std::to_string(s.processorCount)},
                      {"显卡：", g.deviceName},
                      {"显卡类型：", g.deviceType},
                      {"显存：", megabytes(std::nullopt, "MB")},
                      {"显卡标识：", NotAvailable},
                      {"显卡供应商：", g.deviceVendor},
                      {"显卡供应商标识码：", NotAvailable},
                      {"设备模式：", s.deviceModel.empty() ? NotAvailable : s.deviceModel},
                      {"设备名称：", s.deviceName},
                      {"设备类型：", s.deviceType},
                      {"设备标识：", s.deviceUniqueIdentifier.empty() ? NotAvailable : s.deviceUniqueIdentifier},
                      {"项目名称:", product.empty() ? NotAvailable : product},
                      {"公司名称:", NotAvailable},
                      {"项目ID:", NotAvailable},
                      {"项目版本:", NotAvailable},
                      {"Quarn版本:", "luahost engine"},
                      {"发布平台:", "LinuxPlayer"},
                      {"语言:", s.systemLanguage},
                  });
  }
};

}  // namespace

std::unique_ptr<ConsolePage> makeEnvironmentPage() { return std::make_unique<EnvironmentInformationWindow>(); }
