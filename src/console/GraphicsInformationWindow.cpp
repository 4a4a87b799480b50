// Information / Graphic: the renderer as SDL reports it. SDL's 2D renderer has no shader model,
// graphics memory figure or device ids, and the page says so.
#include "console/InformationPages.h"
#include "console/PageFrame.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Gui.h"

namespace {

// Mixes a few values read from the engine on each draw with fixed answers for the renderer.
class GraphicsInformationWindow : public ScrollableDebuggerWindowBase {
 public:
  void OnDrawScrollableWindow(engine::Gui& gui, engine::Engine& e) override {
    gui.setContentColor({1, 1, 1, 1});
    const engine::GraphicsInfo& g = e.graphicsInfo();
    // Name, vendor, type, version and the largest texture size come from the graphics info. The
    // other rows are constants, so they do not follow a change of renderer and have to be edited
    // here by hand.
    PageRows rows{
        {"Device ID:", NotAvailable},
        {"Device Name:", g.deviceName},
        {"Device Vendor ID:", NotAvailable},
        {"Device Vendor:", g.deviceVendor},
        {"Device Type:", g.deviceType},
        {"Device Version:", g.deviceVersion},
        {"Memory Size:", megabytes(std::nullopt)},
        {"Multi Threaded:", boolText(false)},
        {"Shader Level:", NotAvailable},
        {"NPOT Support:", "Full"},
        {"Max Texture Size:", std::to_string(g.maxTextureSize)},
        {"Max Cubemap Size:", "0"},
        {"Copy Texture Support:", "None"},
        {"Supported Render Target Count:", "1"},
    };
    // These capabilities differ only in their label and share the value false. One that becomes
    // available has to leave this list and get a row of its own, or the page keeps denying it.
    for (const char* label : {"Supports Sparse Textures:", "Supports 3D Textures:", "Supports 3D Render Textures:",
                              "Supports 2D Array Textures:", "Supports Shadows:", "Supports Raw Shadow Depth Sampling:",
                              "Supports Render To Cubemap:", "Supports Compute Shader:", "Supports Instancing:",
                              "Supports Image Effects:", "Supports Cubemap Array Textures:", "Supports Motion Vectors:"})
      rows.emplace_back(label, boolText(false));
    // Rows are drawn in vector order, so these two, appended after the loop, close the page.
    rows.emplace_back("Graphics UV Starts At Top:", boolText(true));
    rows.emplace_back("Uses Reversed ZBuffer:", boolText(false));
    drawPageFrame(gui, "<b>设备信息</b>", rows);
  }
};

}  // namespace

std::unique_ptr<ConsolePage> makeGraphicsPage() { return std::make_unique<GraphicsInformationWindow>(); }
