/*
 * Stores engine log messages in one growing list and draws that list, the frame rate and the
 * information and profiler pages. LogHandler passes main-thread messages straight to capture and
 * parks others in queued_, which update empties through takeQueued. capture stores an entry,
 * counts it and adds its index to listed_, the filtered view that consoleTab draws. onGUI picks
 * the small or the expanded window by _expansion. The list, its counters and the filtered view
 * belong to the constructing thread; the queue and its flag are what other threads touch.
 */
#include "console/DebuggerX.h"

#include <ctime>

#include "console/InformationPages.h"
#include "console/RuntimeMemoryInformationWindow.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Gui.h"

namespace {

using engine::Color;
using engine::Gui;
using engine::GuiSize;
using engine::GuiStyle;

// The label (its counter and filter) of each engine log type: 0 Info, 1 Warning, 2 Error, 3 Fatal.
constexpr int kinds[] = {2, 3, 1, 0, 2};

// The result is the index into kinds that capture uses: Exception gives 4, and kinds[4] is 2, so
// it counts as an Error, while Assert gives 1 and ends up as Fatal.
int engineType(engine::LogLevel level) {
  switch (level) {
    case engine::LogLevel::Error: return 0;
    case engine::LogLevel::Assert: return 1;
    case engine::LogLevel::Warning: return 2;
    case engine::LogLevel::Debug:
    case engine::LogLevel::Info: return 3;
    case engine::LogLevel::Exception: return 4;
  }
  return 3;
}

// A row of buttons, one per label, white for the current one and gray for the others; returns the
// index pressed, or -1. The content colour stays as the last button left it.
template <size_t N>
int tabRow(Gui& gui, const std::array<const char*, N>& labels, int current) {
  int pressed = -1;
  gui.beginHorizontal();
  for (size_t i = 0; i < N; ++i) {
    gui.setContentColor(static_cast<int>(i) == current ? DebuggerX::WHITE : DebuggerX::GRAY);
    if (gui.button(labels[i], {0, 30})) pressed = static_cast<int>(i);
  }
  gui.endHorizontal();
  return pressed;
}

// Red for Error and Fatal, white for Info, yellow for Warning.
const Color& entryColor(int slot) {
  if (slot == 1) return DebuggerX::YELLOW;
  if (slot == 0) return DebuggerX::WHITE;
  return DebuggerX::RED;
}

}  // namespace

// The constructing thread becomes the one whose messages are captured directly, so the console has
// to be made on the main thread.
DebuggerX::DebuggerX() : mainThread_(std::this_thread::get_id()) {
  informationPages_ = makeInformationPages();
  profilerPage_ = makeProfilerPage();
  for (size_t i = 0; i < memoryPages_.size(); ++i)
    memoryPages_[i] = std::make_unique<RuntimeMemoryInformationWindow>(static_cast<ProfilerMenoryType>(i));
}

DebuggerX::~DebuggerX() {
  if (subscription_) engine::Log::unsubscribe(subscription_);
}

RuntimeMemoryInformationWindow& DebuggerX::memoryPage(ProfilerMenoryType type) {
  return *memoryPages_[static_cast<size_t>(type)];
}

void DebuggerX::start() {
  // The switch decides here whether to subscribe; switched off later, it stops the drawing and the
  // frame count while messages are still captured.
  if (!AllowDebugging) return;
  subscription_ = engine::Log::subscribe([this](engine::LogLevel level, std::string_view message,
                                                std::string_view stackTrace) {
    LogHandler(message, stackTrace, engineType(level));
  });
}

void DebuggerX::onDestroy() {
  // The subscriber holds this, so the subscription must not outlive the object; the id is then
  // zeroed so that the destructor does not end it a second time.
  if (subscription_) engine::Log::unsubscribe(subscription_);
  subscription_ = 0;
}

void DebuggerX::LogHandler(std::string_view condition, std::string_view stackTrace, int type) {
  if (std::this_thread::get_id() != mainThread_) {
    std::lock_guard lock(queueMutex_);
    queued_.push_back({std::string(condition), std::string(stackTrace), type});
    hasQueued_.store(true, std::memory_order_release);
    return;
  }
  capture(condition, stackTrace, type);
}

void DebuggerX::takeQueued() {
  std::vector<Queued> batch;
  {
    // Swapping keeps the lock short and lets capture run without it. The flag is cleared under the
    // same lock, so a message pushed afterwards sets it again; cleared later, it could hide that
    // message until another one arrived.
    std::lock_guard lock(queueMutex_);
    batch.swap(queued_);
    hasQueued_.store(false, std::memory_order_relaxed);
  }
  for (auto& q : batch) capture(q.condition, q.stackTrace, q.type);
}

// The local time of day is looked up once per second, not once per message.
int DebuggerX::secondOfDay() {
  std::time_t now = std::time(nullptr);
  // clockSecond_ starts at -1, so the first call looks the time up. 14:05:09 becomes 50400 + 300 +
  // 9 = 50709.
  if (now != clockSecond_) {
    clockSecond_ = now;
    std::tm local{};
    localtime_r(&now, &local);
    clockSecondOfDay_ = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  }
  return clockSecondOfDay_;
}

// A type outside the table keeps slot -1: the entry is stored but neither counted nor listed. The
// time is that of capture, so a queued message carries the moment it was taken in.
void DebuggerX::capture(std::string_view condition, std::string_view stackTrace, int type) {
  int slot = -1;
  if (type >= 0 && type < static_cast<int>(std::size(kinds))) {
    slot = kinds[type];
    int* counters[] = {&_infoLogCount, &_warningLogCount, &_errorLogCount, &_fatalLogCount};
    ++*counters[slot];
  }
  _logInformations.emplace_back(secondOfDay(), slot, condition, stackTrace);
  if (listed(slot)) listed_.push_back(static_cast<int>(_logInformations.size() - 1));
  // Red is tested second so that an error outranks a warning; the colour then holds until Clear.
  if (_warningLogCount > 0) _fpsColor = YELLOW;
  if (_errorLogCount > 0) _fpsColor = RED;
}

bool DebuggerX::listed(int slot) const {
  const bool filters[] = {_showInfoLog, _showWarningLog, _showErrorLog, _showFatalLog};
  // The slot test comes first because -1 must not index the array.
  return slot >= 0 && filters[slot];
}

// A rebuild walks all entries, so it happens only when the filters differ from those of the last
// build; otherwise the indices that capture appended are used as they are.
const std::vector<int>& DebuggerX::listedEntries() {
  const std::array<bool, 4> filters{_showInfoLog, _showWarningLog, _showErrorLog, _showFatalLog};
  if (filters != listedFilters_) {
    listedFilters_ = filters;
    listed_.clear();
    for (size_t i = 0; i < _logInformations.size(); ++i)
      if (listed(_logInformations[i].slot())) listed_.push_back(static_cast<int>(i));
  }
  return listed_;
}

void DebuggerX::update() {
  // Taken in before the switch is tested, so the queue does not pile up while the console is off.
  if (hasQueued_.load(std::memory_order_acquire)) takeQueued();
  if (!AllowDebugging) return;
  // A script error that puts the panel up opens the console on its log line.
  if (uint64_t streaks = engine().errorNotice().streaks(); streaks != errorStreaks_) {
    errorStreaks_ = streaks;
    openConsole();
  }
  _frameNumber += 1;
  engine::Time& time = engine().time();
  double elapsed = time.realtimeSinceStartup() - _lastShowFPSTime;
  if (elapsed >= 1.0) {
    // 61 frames in 1.02 s give 59.8, shown as 59.
    _fps = static_cast<int>(_frameNumber / elapsed);
    _frameNumber = 0;
    _lastShowFPSTime = time.realtimeSinceStartup();
  }
}

void DebuggerX::onGUI() {
  if (!AllowDebugging) return;
  Gui& gui = engine().gui();
  engine::Rect moved = gui.window(
      0, _windowRect, [this] { _expansion ? ExpansionGUIWindow(0) : ShrinkGUIWindow(0); }, "DEBUGGER");
  // Dragging moves the window; its content may have resized it meanwhile.
  _windowRect.x = moved.x;
  _windowRect.y = moved.y;
}

void DebuggerX::ShrinkGUIWindow(int) {
  Gui& gui = engine().gui();
  gui.dragWindow({0, 0, 10000, 20});
  gui.setContentColor(_fpsColor);
  if (gui.button("FPS:" + std::to_string(_fps), {80, 30})) openConsole();
  gui.setContentColor(WHITE);
}

void DebuggerX::openConsole() {
  // Close leaves _debugType at Close, so without this reset the next expanded pass would take that
  // case and shrink the window again.
  _debugType = DebugType::Console;
  _expansion = true;
  _windowRect.width = 1200;
  _windowRect.height = 800;
}

void DebuggerX::ExpansionGUIWindow(int) {
  Gui& gui = engine().gui();
  gui.dragWindow({0, 0, 10000, 20});
  int pressed = tabRow(gui, debugTypes, static_cast<int>(_debugType));
  if (pressed >= 0) _debugType = static_cast<DebugType>(pressed);
  switch (_debugType) {
    case DebugType::Console: consoleTab(gui); break;
    case DebugType::Information: informationTab(gui); break;
    case DebugType::Profiler: profilerTab(gui); break;
    case DebugType::Close:
      _expansion = false;
      _windowRect.width = 100;
      _windowRect.height = 60;
      break;
  }
}

void DebuggerX::consoleTab(Gui& gui) {
  gui.beginHorizontal();
  if (gui.button("Clear")) {
    // listed_ and _currentLogIndex hold positions in _logInformations, so they are reset with it.
    // listedFilters_ may stay, since an empty list is right under any filters.
    _logInformations.clear();
    listed_.clear();
    _infoLogCount = _warningLogCount = _errorLogCount = _fatalLogCount = 0;
    _currentLogIndex = -1;
    _fpsColor = WHITE;
  }
  struct Filter {
    bool& on;
    const char* name;
    int count;
  };
  // Built after Clear so that the counts already show zero; the reference lets the toggle write
  // straight into the member that listedEntries compares below.
  Filter filters[] = {{_showInfoLog, "Info [", _infoLogCount},
                      {_showWarningLog, "Warning [", _warningLogCount},
                      {_showErrorLog, "Error [", _errorLogCount},
                      {_showFatalLog, "Fatal [", _fatalLogCount}};
  for (Filter& f : filters) {
    gui.setContentColor(f.on ? WHITE : GRAY);
    f.on = gui.toggle(f.on, f.name + std::to_string(f.count) + "]");
  }
  gui.setContentColor(WHITE);
  gui.endHorizontal();

  _scrollLogView = gui.beginScrollView(_scrollLogView, 165, GuiStyle::Box);
  const std::vector<int>& rows = listedEntries();
  gui.rows(static_cast<int>(rows.size()), [&](int row) {
    const int index = rows[static_cast<size_t>(row)];
    const LogData& entry = _logInformations[static_cast<size_t>(index)];
    gui.beginHorizontal();
    // Only a true result changes the selection, so switching the selected row off leaves it
    // selected.
    if (gui.toggle(index == _currentLogIndex, "")) _currentLogIndex = index;
    gui.setContentColor(entryColor(entry.slot()));
    gui.label("[" + std::string(entry.type()) + "] ");
    gui.label("[" + entry.time() + "] ");
    gui.label(entry.message());
    gui.flexibleSpace();
    gui.setContentColor(WHITE);
    gui.endHorizontal();
  });
  gui.endScrollView();

  _scrollCurrentLogView = gui.beginScrollView(_scrollCurrentLogView, 100, GuiStyle::Box);
  // The index refers to the whole list, so the detail stays when a filter hides its row.
  if (_currentLogIndex != -1 && static_cast<size_t>(_currentLogIndex) < _logInformations.size()) {
    const LogData& entry = _logInformations[static_cast<size_t>(_currentLogIndex)];
    gui.label(std::string(entry.message()) + "\r\n\r\n" + std::string(entry.stackTrace()));
  }
  gui.endScrollView();
}

void DebuggerX::informationTab(Gui& gui) {
  int pressed = tabRow(gui, Informations, static_cast<int>(_InformationType));
  if (pressed >= 0) _InformationType = static_cast<Information>(pressed);
  gui.beginHorizontal();
  informationPages_[static_cast<size_t>(_InformationType)]->OnDrawScrollableWindow(gui, engine());
  gui.endHorizontal();
}

void DebuggerX::profilerTab(Gui& gui) {
  gui.beginHorizontal();
  gui.setContentColor(_profilerType == ProfilerType::Summary ? WHITE : GRAY);
  bool summary = gui.button("总体", {0, 30});
  if (summary) _profilerType = ProfilerType::Summary;
  gui.setContentColor(summary ? GRAY : _profilerType == ProfilerType::Memory ? WHITE : GRAY);
  if (gui.button("内存", {0, 30})) _profilerType = ProfilerType::Memory;
  gui.endHorizontal();
  if (_profilerType == ProfilerType::Memory) {
    int pressed = tabRow(gui, ProfilerMenorys, static_cast<int>(_profilerMenoryType));
    if (pressed >= 0) _profilerMenoryType = static_cast<ProfilerMenoryType>(pressed);
    gui.beginHorizontal();
    // tabRow leaves the colour of its last button behind, so it is set back before the page draws.
    gui.setContentColor(WHITE);
    memoryPage(_profilerMenoryType).OnDrawScrollableWindow(gui, engine());
    gui.endHorizontal();
  } else {
    gui.setContentColor(WHITE);
    profilerPage_->OnDrawScrollableWindow(gui, engine());
  }
}
