// Profiler / 内存: the loaded engine objects of one kind with their memory sizes, sampled on the
// button, sorted largest first, with suspected duplicates (same name, type and size as the entry
// before) highlighted. Keeps its last sample.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "console/ConsolePage.h"
#include "console/DebuggerX.h"
#include "platform/engine/LoadedObjects.h"

class RuntimeMemoryInformationWindow : public ConsolePage {
 public:
  struct Sample {
    std::string m_Name, m_Type;
    int64_t m_Size = 0;
    bool m_Highlight = false;
    const std::string& Name() const { return m_Name; }
    const std::string& Type() const { return m_Type; }
    int64_t Size() const { return m_Size; }
    bool Highlight() const { return m_Highlight; }
  };
  using Clock = std::chrono::system_clock;
  static constexpr int ShowSampleCount = 300;

  explicit RuntimeMemoryInformationWindow(DebuggerX::ProfilerMenoryType type);

  void OnDrawScrollableWindow(engine::Gui& gui, engine::Engine& engine) override;
  void TakeSample(engine::Engine& engine);
  // Samples the given objects (what TakeSample asks the engine for).
  void TakeSample(const std::vector<engine::LoadedObject>& objects);
  static std::string GetSizeString(int64_t size);
  // Larger size first; equal sizes by type, then name, ascending.
  static int SampleComparer(const Sample& a, const Sample& b);

  const char* kind() const { return engine::kindName(kind_); }
  Clock::time_point m_SampleTime = Clock::time_point::min();
  int64_t m_SampleSize = 0;
  int64_t m_DuplicateSampleSize = 0;
  int m_DuplicateSimpleCount = 0;
  std::vector<Sample> m_Samples;
  engine::Vector2 _scrollProfilerView;

 private:
  engine::ObjectKind kind_;
};
