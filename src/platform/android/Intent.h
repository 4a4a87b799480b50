// Desktop stand-in of the platform's intents: the description of an activity to start (action, data
// and type, flags, an explicit target), file URIs, and the start itself. This platform has no
// activity that can handle an intent, so every start fails with a PlatformError naming the intent.
// Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "platform/android/Activity.h"
#include "platform/android/PlatformError.h"

namespace android {

class Intent {
 public:
  static inline const std::string ACTION_VIEW = "android.intent.action.VIEW";
  static constexpr int32_t FLAG_ACTIVITY_NEW_TASK = 0x10000000;

  explicit Intent(std::string action) : action_(std::move(action)) {}

  Intent& setDataAndType(std::string uri, std::string type);
  Intent& addFlags(int32_t flags);
  Intent& setClassName(std::string packageName, std::string className);

  const std::string& action() const { return action_; }
  const std::string& data() const { return data_; }
  const std::string& type() const { return type_; }
  int32_t flags() const { return flags_; }
  const std::string& packageName() const { return packageName_; }
  const std::string& className() const { return className_; }
  // "{ act=... dat=... typ=... flg=0x... cmp=package/class }", the fields that are set.
  std::string describe() const;

 private:
  std::string action_;
  std::string data_;
  std::string type_;
  int32_t flags_ = 0;
  std::string packageName_;
  std::string className_;
};

// A file path as a file URI ("file:///sdcard/game.apk").
std::string fileUri(const std::string& path);

// Starts the activity the intent describes; throws PlatformError on this platform, always.
void startActivity(const Activity& activity, const Intent& intent);

}  // namespace android
