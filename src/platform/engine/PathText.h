// Texts used as file paths or host names. The system reads such a text only up to a NUL byte, so one
// holding a NUL would name another file or host than the one given: it names nothing instead.
#pragma once
#include <string>
#include <string_view>

#include "platform/engine/HostError.h"

namespace engine {

inline bool holdsNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// The text itself; throws "<what>: '<text up to the NUL>\0...' holds a NUL byte" when it holds one.
inline const std::string& pathText(const std::string& text, const std::string& what) {
  if (holdsNul(text)) throw HostError(what + ": '" + text.substr(0, text.find('\0')) + "\\0...' holds a NUL byte");
  return text;
}

}  // namespace engine
