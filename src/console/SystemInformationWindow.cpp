// Information / System: the device and its operating system. Drawn in the colour in force.
#include "console/InformationPages.h"
#include "console/PageFrame.h"
#include "platform/engine/DeviceInfo.h"

namespace {

// Keeps no state of its own: every draw fetches the system information again and rebuilds the
// whole row list from it.
class SystemInformationWindow : public ConsolePage {
 public:
  // The engine argument stays unnamed because the values come from engine::systemInfo() rather
  // than from the engine passed in.
  void OnDrawScrollableWindow(engine::Gui& gui, engine::Engine&) override {
    const engine::SystemInfo& s = engine::systemInfo();
    // Only the unique identifier and the model fall back to NotAvailable when empty; the other
    // texts go to the frame as they are. The frequency goes through the megabytes helper with "
    // MHz" as its suffix. The location, accelerometer, gyroscope and vibration rows are constants,
    // the same on every device.
    drawPageFrame(gui, "<b>System Information</b>",
                  {
                      {"Device Unique ID:", s.deviceUniqueIdentifier.empty() ? NotAvailable : s.deviceUniqueIdentifier},
                      {"Device Name:", s.deviceName},
                      {"Device Type:", s.deviceType},
                      {"Device Model:", s.deviceModel.empty() ? NotAvailable : s.deviceModel},
                      {"Processor Type:", s.processorType},
                      {"Processor Count:", std::to_string(s.processorCount)},
                      {"Processor Frequency:", megabytes(s.processorFrequencyMHz, " MHz")},
                      {"Memory Size:", megabytes(s.systemMemoryMB)},
                      {"Operating System Family:", s.operatingSystemFamily},
                      {"Operating System:", s.operatingSystem},
                      {"Battery Status:", s.batteryStatus},
                      {"Battery Level:", GetBatteryLevelString(s.batteryLevel)},
                      {"Supports Audio:", boolText(s.supportsAudio)},
                      {"Supports Location Service:", boolText(false)},
                      {"Supports Accelerometer:", boolText(false)},
                      {"Supports Gyroscope:", boolText(false)},
                      {"Supports Vibration:", boolText(false)},
                  });
  }
};

}  // namespace

// The class is local to this file, so other code gets the page through this factory and owns the
// result.
std::unique_ptr<ConsolePage> makeSystemPage() { return std::make_unique<SystemInformationWindow>(); }
