// The text forms of the information pages.
#include <cmath>
#include <cstdio>

#include "console/InformationPages.h"

std::string vectorText(engine::Vector2 v) {
  char text[96];
  std::snprintf(text, sizeof text, "(%.1f, %.1f)", v.x, v.y);
  return text;
}

std::string vectorText(engine::Vector3 v) {
  char text[128];
  std::snprintf(text, sizeof text, "(%.1f, %.1f, %.1f)", v.x, v.y, v.z);
  return text;
}

std::string GetResolutionString(const Resolution& r) {
  return std::to_string(r.width) + " x " + std::to_string(r.height) + " @ " + std::to_string(r.refreshRate) + "Hz";
}

// The separator goes before each item except the first, so one item stands alone and an empty list
// gives an empty text.
template <class T, class F>
std::string joined(const std::vector<T>& items, F&& form) {
  std::string text;
  for (size_t i = 0; i < items.size(); ++i) text += (i ? "; " : "") + form(items[i]);
  return text;
}

std::string GetResolutionsString(const std::vector<Resolution>& resolutions) {
  return joined(resolutions, GetResolutionString);
}

// Only -2 and -1 have a wording; other values, further negative ones included, are printed as
// plain numbers.
std::string GetSleepTimeoutDescription(int sleepTimeout) {
  if (sleepTimeout == -2) return "System Setting";
  if (sleepTimeout == -1) return "Never Sleep";
  return std::to_string(sleepTimeout);
}

// The level carries the major version in its tens and the minor in its last digit: 45 gives
// "Shader Model 4.5".
std::string GetShaderLevelString(int level) {
  return "Shader Model " + std::to_string(level / 10) + "." + std::to_string(level % 10);
}

std::string GetTouchString(const Touch& t) {
  char pressure[32];
  // %g drops trailing zeros, so a pressure of 1.0 reads "1" and 0.5 reads "0.5".
  std::snprintf(pressure, sizeof pressure, "%g", t.pressure);
  return vectorText(t.position) + ", " + vectorText(t.deltaPosition) + ", " + vectorText(t.rawPosition) + ", " +
         pressure + ", " + t.phase;
}

std::string GetTouchesString(const std::vector<Touch>& touches) { return joined(touches, GetTouchString); }

// A negative level means no reading. Others are rounded, not cut: 0.456 gives "46%", where a bare
// cast would give 45. There is no upper limit.
std::string GetBatteryLevelString(float level) {
  if (level < 0) return "Unavailable";
  return std::to_string(static_cast<int>(std::lround(level * 100))) + "%";
}
