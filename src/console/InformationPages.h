// The information pages and the profiler summary page of the console, and the text forms the pages
// expose.
#pragma once
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "console/ConsolePage.h"
#include "platform/engine/Vector.h"

// Made with the console: one page per Information member, in its order.
std::array<std::unique_ptr<ConsolePage>, 6> makeInformationPages();
std::unique_ptr<ConsolePage> makeProfilerPage();

// What a row shows where Linux has no such value.
constexpr const char* NotAvailable = "not available on this system";

struct Resolution {
  int width = 0, height = 0, refreshRate = 0;
};
struct Touch {
  engine::Vector2 position, deltaPosition, rawPosition;
  float pressure = 0;
  std::string phase;
};

std::string GetResolutionString(const Resolution& resolution);
std::string GetResolutionsString(const std::vector<Resolution>& resolutions);
std::string GetSleepTimeoutDescription(int sleepTimeout);
std::string GetShaderLevelString(int shaderLevel);
std::string GetTouchString(const Touch& touch);
std::string GetTouchesString(const std::vector<Touch>& touches);
std::string GetBatteryLevelString(float batteryLevel);
// The engine's text form of vectors: "(1.0, 2.0)" and "(1.0, 2.0, 3.0)".
std::string vectorText(engine::Vector2 v);
std::string vectorText(engine::Vector3 v);
