/*
 * Turns an entry's compact fields into display text: the second of the day into a clock time, the
 * slot into its label.
 */
#include "console/LogData.h"

#include <cstdio>

std::string LogData::time() const {
  char text[16];
  // Second 3725 gives "01:02:05"; the hour wraps at 24.
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", second_ / 3600 % 24, second_ / 60 % 60, second_ % 60);
  return text;
}

std::string_view LogData::type() const {
  static constexpr std::string_view labels[] = {"Info", "Warning", "Error", "Fatal"};
  return slot_ >= 0 && slot_ < 4 ? labels[slot_] : std::string_view{};
}
