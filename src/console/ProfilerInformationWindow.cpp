// Profiler / 总体: memory counters. This engine has no profiler; the heap figures are the C
// allocator's (mallinfo2) and the script heap is the Lua runtime's.
#include <malloc.h>

#include "console/InformationPages.h"
#include "console/PageFrame.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Gui.h"

namespace {

// The division is done in double to keep fractions: 1572864 bytes become 1.5 before formatting.
std::string mb(int64_t bytes) { return fixed(static_cast<double>(bytes) / 1048576.0, 3) + " MB"; }

class ProfilerInformationWindow : public ConsolePage {
 public:
  void OnDrawScrollableWindow(engine::Gui& gui, engine::Engine& e) override {
    struct mallinfo2 heap = mallinfo2();
    // The size source is tested before it is called, since it may be unset; both Mono rows then
    // show the not-available text. When set, the two rows share this one figure.
    std::string script = e.scriptHeapSize ? mb(e.scriptHeapSize()) : NotAvailable;
    // Blocks the allocator maps on their own are counted in hblkhd and not in arena, so they are
    // added to the used and the reserved figure alike. Leaving them out would understate both
    // whenever large allocations are alive.
    int64_t used = static_cast<int64_t>(heap.uordblks + heap.hblkhd);
    int64_t reserved = static_cast<int64_t>(heap.arena + heap.hblkhd);
    drawPageFrame(gui, "<b>Profiler Information</b>",
                  {
                      {"Supported:", boolText(false)},
                      {"Enabled:", boolText(false)},
                      {"Enable Binary Log:", "False"},
                      {"Mono Used Size:", script},
                      {"Mono Heap Size:", script},
                      {"Used Heap Size:", mb(used)},
                      {"Total Allocated Memory:", mb(used)},
                      {"Total Reserved Memory:", mb(reserved)},
                      {"Total Unused Reserved Memory:", mb(static_cast<int64_t>(heap.fordblks))},
                      {"Temp Allocator Size:", NotAvailable},
                  });
  }
};

}  // namespace

std::unique_ptr<ConsolePage> makeProfilerPage() { return std::make_unique<ProfilerInformationWindow>(); }
