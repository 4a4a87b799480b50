/*
 * Resolves static Java fields through a two-level table, from class name to field name to a
 * function that makes the handle. getStatic reports a missing class and a missing field with
 * different errors.
 */
#include "platform/android/JavaBridge.h"

#include <functional>
#include <map>

#include "platform/android/Player.h"
#include "platform/android/PlatformError.h"

namespace android {
namespace {

using Field = std::function<std::shared_ptr<JavaObject>()>;
using Fields = std::map<std::string, Field>;

// Built once, on first use, and constant afterwards. A new class or field needs only an entry
// here.
const std::map<std::string, Fields>& classes() {
  static const std::map<std::string, Fields> known = {
      {Player::CLASS_NAME,
       {{"currentActivity", [] {
          // The activity lives for the process; the handle does not own it.
          return std::make_shared<JavaObject>("android.app.Activity",
                                              std::shared_ptr<const void>(&Player::currentActivity, [](const void*) {}));
        }}}},
  };
  return known;
}

}  // namespace

std::shared_ptr<JavaObject> JavaBridge::getStatic(const std::string& className, const std::string& field) {
  auto c = classes().find(className);
  if (c == classes().end())
    throw PlatformError("java class not found: " + className, "  at android.JavaBridge.getStatic");
  auto f = c->second.find(field);
  if (f == c->second.end())
    throw PlatformError("no static field " + field + " in java class " + className, "  at android.JavaBridge.getStatic");
  // The function runs on each lookup, so two calls give separate handles whose target() is the
  // same activity.
  return f->second();
}

}  // namespace android
