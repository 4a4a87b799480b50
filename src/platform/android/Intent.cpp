/*
 * Collects the parts of an intent through chained setters and turns them into text, which
 * startActivity puts into the error it throws.
 */
#include "platform/android/Intent.h"

#include <cstdio>
#include <filesystem>

namespace android {

Intent& Intent::setDataAndType(std::string uri, std::string type) {
  data_ = std::move(uri);
  type_ = std::move(type);
  return *this;
}

Intent& Intent::addFlags(int32_t flags) {
  // Flags accumulate over calls; none can be cleared again.
  flags_ |= flags;
  return *this;
}

Intent& Intent::setClassName(std::string packageName, std::string className) {
  packageName_ = std::move(packageName);
  className_ = std::move(className);
  return *this;
}

std::string Intent::describe() const {
  std::string text = "{ act=" + action_;
  if (!data_.empty()) text += " dat=" + data_;
  if (!type_.empty()) text += " typ=" + type_;
  if (flags_ != 0) {
    char hex[16];
    // The longest result, "0xffffffff", takes 11 bytes with its terminator, so the buffer
    // suffices.
    std::snprintf(hex, sizeof hex, "0x%x", static_cast<unsigned>(flags_));
    text += std::string(" flg=") + hex;
  }
  // The class name alone decides whether the target is shown; a package name without one is left
  // out.
  if (!className_.empty()) text += " cmp=" + packageName_ + "/" + className_;
  return text + " }";
}

std::string fileUri(const std::string& path) {
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(path, ec);
  return "file://" + (ec ? std::filesystem::path(path) : full).lexically_normal().string();
}

void startActivity(const Activity&, const Intent& intent) {
  throw PlatformError("No activity found to handle Intent " + intent.describe() +
                          " (this platform has no activities)",
                      "  at android.startActivity\n  at android.Intent " + intent.action());
}

}  // namespace android
