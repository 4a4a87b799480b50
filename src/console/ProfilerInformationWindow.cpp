// Profiler / 总体: the frame-time graph of the last frames beside the memory counters. The heap
// figures are the C allocator's (mallinfo2) and the script heap is the Lua runtime's.
#include <malloc.h>

#include <algorithm>
#include <vector>

#include "console/InformationPages.h"
#include "console/PageFrame.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Gui.h"

namespace {

// The division is done in double to keep fractions: 1572864 bytes become 1.5 before formatting.
std::string mb(int64_t bytes) { return fixed(static_cast<double>(bytes) / 1048576.0, 3) + " MB"; }

// The last frames' work times, oldest first, with a caption of the latest, the median and the most.
void frameGraph(engine::Gui& gui, const engine::FrameTimes& times, std::vector<float>& values) {
  values.resize(times.count());
  for (size_t i = 0; i < values.size(); ++i) values[i] = times.at(i);
  if (values.empty()) return;
  std::vector<float> sorted = values;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2), sorted.end());
  const float median = sorted[sorted.size() / 2];
  const float most = *std::max_element(values.begin(), values.end());
  gui.graph(values, std::max(most, 1.0f),
            "frame " + fixed(values.back(), 2) + " ms, median " + fixed(median, 2) + " ms, most " + fixed(most, 2) +
                " ms (last " + std::to_string(values.size()) + " frames)",
            {-1, 100});
}

class ProfilerInformationWindow : public ConsolePage {
 public:
  void OnDrawScrollableWindow(engine::Gui& gui, engine::Engine& e) override {
    struct mallinfo2 heap = mallinfo2();
    std::string script = e.scriptHeapSize ? mb(e.scriptHeapSize()) : NotAvailable;
    int64_t used = static_cast<int64_t>(heap.uordblks + heap.hblkhd);
    int64_t reserved = static_cast<int64_t>(heap.arena + heap.hblkhd);
    frameGraph(gui, e.frameTimes(), values_);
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

 private:
  std::vector<float> values_;  // kept: the page draws every frame
};

}  // namespace

std::unique_ptr<ConsolePage> makeProfilerPage() { return std::make_unique<ProfilerInformationWindow>(); }
