// A failure of the Android stand-in, as the platform raises it: its message and the trace of where it
// happened.
#pragma once
#include <string>
#include <utility>

#include "platform/engine/HostError.h"

namespace android {

class PlatformError : public engine::HostError {
 public:
  PlatformError(const std::string& message, std::string stackTrace)
      : engine::HostError(message), stackTrace_(std::move(stackTrace)) {}
  const std::string& stackTrace() const { return stackTrace_; }

 private:
  std::string stackTrace_;
};

}  // namespace android
