// The system's own words for the last failed call, for error texts and log lines.
#pragma once
#include <cerrno>
#include <cstring>
#include <string>

namespace engine {

// "what: <the text of errno>", read at once, before anything else can change errno.
inline std::string errnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace engine
