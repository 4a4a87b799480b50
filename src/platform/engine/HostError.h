// The one exception type of host logic. Logic code throws it with a clear message; the script binder
// turns it into a script error at the boundary, and workers turn it into their error state.
#pragma once
#include <stdexcept>
#include <string>

namespace engine {

class HostError : public std::runtime_error {
 public:
  explicit HostError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace engine
