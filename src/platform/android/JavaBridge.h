// The stand-in of the engine's Java bridge: Java objects as handles, and the static fields of the
// Java classes the stand-in knows, looked up by class and field name. The one class known is the
// engine's player class (android::Player::CLASS_NAME) with its field "currentActivity".
#pragma once
#include <memory>
#include <string>

namespace android {

class JavaObject {
 public:
  JavaObject(std::string className, std::shared_ptr<const void> target)
      : className_(std::move(className)), target_(std::move(target)) {}
  const std::string& className() const { return className_; }
  const void* target() const { return target_.get(); }

 private:
  std::string className_;
  std::shared_ptr<const void> target_;
};

class JavaBridge {
 public:
  // The value of a static object field; throws PlatformError naming an unknown class or field.
  static std::shared_ptr<JavaObject> getStatic(const std::string& className, const std::string& field);
};

}  // namespace android
