// The engine's device and system queries, answered from Linux (/proc, /sys, uname, the environment).
// A value Linux does not have is absent, and the pages say so instead of showing a made-up one.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace engine {

struct SystemInfo {
  std::string deviceUniqueIdentifier;  // /etc/machine-id
  std::string deviceName;              // host name
  std::string deviceType = "Desktop";
  std::string deviceModel;             // DMI product name
  std::string processorType;
  int processorCount = 0;
  std::optional<int> processorFrequencyMHz;
  std::optional<int> systemMemoryMB;
  std::string operatingSystemFamily = "Linux";
  std::string operatingSystem;         // "Linux 6.1.0 #1 SMP ..."
  std::string batteryStatus = "Unknown";
  float batteryLevel = -1;             // 0..1, below 0 when there is no battery
  bool supportsAudio = false;
  std::string systemLanguage = "Unknown";
};

// What the renderer reports of itself.
struct GraphicsInfo {
  std::string deviceName = "none";
  std::string deviceVendor = "none";
  std::string deviceVersion = "none";
  std::string deviceType = "Null";
  int maxTextureSize = 0;
  std::optional<int> refreshRate;
  std::optional<float> dpi;
};

// Read once and kept: these do not change while the game runs.
const SystemInfo& systemInfo();

}  // namespace engine
