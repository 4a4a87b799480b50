/*
 * Samples the loaded engine objects of one kind and draws them as a table. The button in the draw
 * method starts a sample: one TakeSample overload asks the engine for the objects, the other
 * copies, sorts and marks them. Drawing then reads only the stored samples and totals, so the
 * figures stand still until the next press, even if objects are loaded or released meanwhile.
 */
#include "console/RuntimeMemoryInformationWindow.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "platform/engine/Engine.h"
#include "platform/engine/Gui.h"

namespace {

// The pattern must contain {0}: without it find returns npos and replace throws. Only the first
// occurrence is filled.
std::string format(const char* pattern, const std::string& a) {
  std::string out = pattern;
  out.replace(out.find("{0}"), 3, a);
  return out;
}

std::string timeText(std::chrono::system_clock::time_point at) {
  std::time_t t = std::chrono::system_clock::to_time_t(at);
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

std::string highlighted(const std::string& text, bool on) { return on ? "<color=yellow>" + text + "</color>" : text; }

}  // namespace

// The cast relies on ProfilerMenoryType and engine::ObjectKind using the same numbers for the same
// kinds, so a change to one enum must be matched in the other.
RuntimeMemoryInformationWindow::RuntimeMemoryInformationWindow(DebuggerX::ProfilerMenoryType type)
    : kind_(static_cast<engine::ObjectKind>(type)) {}

std::string RuntimeMemoryInformationWindow::GetSizeString(int64_t size) {
  static const char* units[] = {"KB", "MB", "GB", "TB"};
  if (size < 1024) return std::to_string(size) + " Bytes";
  float value = static_cast<float>(size) * (1.0f / 1024.0f);
  int unit = 0;
  // The limit is compared in integers while the value is scaled in step. For 1572864 bytes the
  // value starts at 1536, passes the first limit and becomes "1.50 MB". The unit test stops at TB,
  // so larger sizes stay in that unit.
  for (int64_t limit = 1048576; unit < 3 && size >= limit; limit *= 1024, ++unit) value *= 1.0f / 1024.0f;
  char text[48];
  std::snprintf(text, sizeof text, "%.2f %s", static_cast<double>(value), units[unit]);
  return text;
}

int RuntimeMemoryInformationWindow::SampleComparer(const Sample& a, const Sample& b) {
  if (a.m_Size != b.m_Size) return a.m_Size > b.m_Size ? -1 : 1;
  if (int c = a.m_Type.compare(b.m_Type)) return c < 0 ? -1 : 1;
  if (int c = a.m_Name.compare(b.m_Name)) return c < 0 ? -1 : 1;
  return 0;
}

void RuntimeMemoryInformationWindow::TakeSample(engine::Engine& engine) { TakeSample(engine::loadedObjects(engine, kind_)); }

void RuntimeMemoryInformationWindow::TakeSample(const std::vector<engine::LoadedObject>& objects) {
  m_SampleTime = Clock::now();
  m_SampleSize = m_DuplicateSampleSize = 0;
  m_DuplicateSimpleCount = 0;
  m_Samples.clear();
  for (const auto& o : objects) {
    m_SampleSize += o.size;
    m_Samples.push_back({o.name, o.type, o.size, false});
  }
  // Sorting also places equal entries side by side, which the pass below needs because it compares
  // neighbours only.
  std::stable_sort(m_Samples.begin(), m_Samples.end(),
                   [](const Sample& a, const Sample& b) { return SampleComparer(a, b) < 0; });
  for (size_t i = 1; i < m_Samples.size(); ++i) {
    Sample& s = m_Samples[i];
    const Sample& before = m_Samples[i - 1];
    // The first entry of an equal run stays unmarked: three equal entries of 100 bytes count as 2
    // duplicates and 200 bytes.
    if (s.m_Name == before.m_Name && s.m_Type == before.m_Type && s.m_Size == before.m_Size) {
      s.m_Highlight = true;
      m_DuplicateSampleSize += s.m_Size;
      ++m_DuplicateSimpleCount;
    }
  }
}

void RuntimeMemoryInformationWindow::OnDrawScrollableWindow(engine::Gui& gui, engine::Engine& engine) {
  const std::string kind = this->kind();
  gui.beginVertical();
  gui.label(format("<b>{0} Runtime Memory Information</b>", kind));
  _scrollProfilerView = gui.beginScrollView(_scrollProfilerView, 0, engine::GuiStyle::Box);
  gui.beginVertical(engine::GuiStyle::Box);
  if (gui.button(format("Take Sample for {0}", kind), {0, 30})) TakeSample(engine);
  // The minimum time marks a page never sampled, as distinct from a sample that found nothing. As
  // the button comes first, a fresh sample is drawn in the same pass.
  if (m_SampleTime == Clock::time_point::min()) {
    gui.label(format("<b>Please take sample for {0} first.</b>", kind));
  } else {
    std::string summary = "<b>" + std::to_string(m_Samples.size()) + " " + kind + "s (" + GetSizeString(m_SampleSize) +
                          ") obtained at " + timeText(m_SampleTime);
    if (m_DuplicateSimpleCount > 0)
      summary += ", while " + std::to_string(m_DuplicateSimpleCount) + " " + kind + "s (" +
                 GetSizeString(m_DuplicateSampleSize) + ") might be duplicated";
    gui.label(summary + ".</b>");
    if (!m_Samples.empty()) {
      gui.beginHorizontal();
      gui.label(format("<b>{0} Name</b>", kind), {-(TitleWidth + 80 + 8), 0});
      gui.label("<b>Type</b>", {TitleWidth, 0});
      gui.label("<b>Size</b>", {80, 0});
      gui.endHorizontal();
    }
    // Only the rows are capped, and after the sort these are the largest; the summary above covers
    // the whole sample.
    size_t shown = std::min(m_Samples.size(), static_cast<size_t>(ShowSampleCount));
    for (size_t i = 0; i < shown; ++i) {
      const Sample& s = m_Samples[i];
      gui.beginHorizontal();
      gui.label(highlighted(s.m_Name, s.m_Highlight), {-(TitleWidth + 80 + 8), 0});
      gui.label(highlighted(s.m_Type, s.m_Highlight), {TitleWidth, 0});
      gui.label(highlighted(GetSizeString(s.m_Size), s.m_Highlight), {80, 0});
      gui.endHorizontal();
    }
  }
  gui.endVertical();
  gui.endScrollView();
  gui.endVertical();
}
