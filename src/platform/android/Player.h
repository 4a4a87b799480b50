// Desktop stand-in of the engine's Android player class, through which host code reaches the
// platform: its class-wide field currentActivity is the running activity.
#pragma once
#include "platform/android/Activity.h"

namespace android {

class Player {
 public:
  static inline Activity currentActivity;
};

}  // namespace android
