// Desktop stand-in of the engine's Android player class, through which host code reaches the
// platform: its class-wide field currentActivity is the running activity.
#pragma once
#include "platform/android/Activity.h"

namespace android {

class Player {
 public:
  // The class's name on the platform's Java side.
  static constexpr const char* CLASS_NAME = "engine.android.Player";
  static inline Activity currentActivity;
};

}  // namespace android
