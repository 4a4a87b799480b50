// The debug console: while enabled it captures every message of the engine log with its kind and
// time, shows the frame rate in a small draggable window, and expands into a window with the log
// (filters, selection, detail), the information pages and the profiler pages.
// Main thread: capture from other threads is queued under a lock and taken in on the next frame.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "console/LogData.h"
#include "console/LogList.h"
#include "platform/engine/Component.h"
#include "platform/engine/Log.h"
#include "platform/engine/Vector.h"

namespace engine {
class Gui;
}
class ConsolePage;
class RuntimeMemoryInformationWindow;

class DebuggerX : public engine::Component {
 public:
  enum class DebugType { Console, Information, Profiler, Close };
  enum class Information { System, Environmen, screen, Graphic, Input, Other };
  enum class ProfilerType { Summary, Memory };
  enum class ProfilerMenoryType { ALL, Texture, Mesh, Material, AnimitionClip, AudioClip, Font, Componet };
  static constexpr std::array<const char*, 4> debugTypes{"Console", "Information", "Profiler", "Close"};
  static constexpr std::array<const char*, 6> Informations{"System", "Environmen", "screen", "Graphic", "Input", "Other"};
  static constexpr std::array<const char*, 8> ProfilerMenorys{"ALL",       "Texture",   "Mesh", "Material",
                                                               "AnimitionClip", "AudioClip", "Font", "Componet"};

  DebuggerX();
  ~DebuggerX() override;

  bool AllowDebugging = true;

  // The log subscriber: message, stack trace, engine log type (0 error, 1 assert, 2 warning, 3 log,
  // 4 exception).
  void LogHandler(std::string_view condition, std::string_view stackTrace, int type);

  void start() override;
  void update() override;
  void onGUI() override;
  void onDestroy() override;

  // Window contents, drawn inside the GUI window of the given id.
  void ShrinkGUIWindow(int windowId);
  void ExpansionGUIWindow(int windowId);
  // Expanded on the log page, as a click on the FPS button does.
  void openConsole();

  // State, for the pages, the tests and the script surface.
  DebugType _debugType = DebugType::Console;
  ProfilerType _profilerType = ProfilerType::Summary;
  ProfilerMenoryType _profilerMenoryType = ProfilerMenoryType::ALL;
  Information _InformationType = Information::System;
  LogList _logInformations;
  int _currentLogIndex = -1;
  int _infoLogCount = 0, _warningLogCount = 0, _errorLogCount = 0, _fatalLogCount = 0;
  bool _showInfoLog = true, _showWarningLog = true, _showErrorLog = true, _showFatalLog = true;
  engine::Vector2 _scrollLogView, _scrollCurrentLogView;
  bool _expansion = false;
  engine::Rect _windowRect{0, 0, 100, 60};
  int _fps = 0;
  engine::Color _fpsColor{1, 1, 1, 1};
  uint64_t errorStreaks_ = 0;  // of the engine's error panel, to open on each new one
  int _frameNumber = 0;
  double _lastShowFPSTime = 0;

  static constexpr engine::Color WHITE{1, 1, 1, 1};
  static constexpr engine::Color GRAY{0.5f, 0.5f, 0.5f, 1};
  static constexpr engine::Color YELLOW{1, 0.92f, 0.016f, 1};
  static constexpr engine::Color RED{1, 0, 0, 1};

  // The entries the list shows under the current filters, in list order (kept as entries arrive).
  const std::vector<int>& listedEntries();
  RuntimeMemoryInformationWindow& memoryPage(ProfilerMenoryType type);

 private:
  void capture(std::string_view condition, std::string_view stackTrace, int type);
  void takeQueued();
  bool listed(int slot) const;
  void consoleTab(engine::Gui& gui);
  void informationTab(engine::Gui& gui);
  void profilerTab(engine::Gui& gui);
  int secondOfDay();

  int subscription_ = 0;
  std::thread::id mainThread_;
  std::mutex queueMutex_;
  struct Queued {
    std::string condition, stackTrace;
    int type;
  };
  std::vector<Queued> queued_;
  std::atomic<bool> hasQueued_ = false;
  std::vector<int> listed_;
  std::array<bool, 4> listedFilters_{true, true, true, true};
  long long clockSecond_ = -1;
  int clockSecondOfDay_ = 0;
  std::array<std::unique_ptr<ConsolePage>, 6> informationPages_;
  std::unique_ptr<ConsolePage> profilerPage_;
  std::array<std::unique_ptr<RuntimeMemoryInformationWindow>, 8> memoryPages_;
};
