/*
 * Splits a script error into its place, message and first traceback lines, and keeps the panel
 * state for two errors, the frame's own and a held one. The two have separate flags, so ending a
 * frame or releasing the held error leaves the other alone. Both entry points test showing()
 * before raising their flag, so streaks_ grows only when the panel was down.
 */
#include "platform/engine/ErrorNotice.h"

#include <cctype>

namespace engine {
namespace {

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// The length of a leading "name:digits: ", or 0.
size_t placeLength(std::string_view line) {
  // A colon that starts no line number is passed over: "C:/a.lua:12: x" skips the drive's colon
  // and gives 11, the length of "C:/a.lua:12".
  for (size_t colon = line.find(':'); colon != std::string_view::npos; colon = line.find(':', colon + 1)) {
    size_t end = colon + 1;
    while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end]))) ++end;
    if (end > colon + 1 && end + 1 < line.size() && line[end] == ':' && line[end + 1] == ' ') return end;
  }
  return 0;
}

}  // namespace

ShownError splitScriptError(std::string_view text) {
  ShownError out;
  size_t eol = text.find('\n');
  std::string_view first = text.substr(0, eol);
  std::string_view rest = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
  if (size_t place = placeLength(first)) {
    out.where = std::string(first.substr(0, place));
    first.remove_prefix(place + 2);
  }
  out.message = std::string(trimmed(first));
  while (!rest.empty() && out.traceback.size() < ErrorNotice::TRACEBACK_LINES) {
    eol = rest.find('\n');
    std::string_view line = trimmed(rest.substr(0, eol));
    rest = eol == std::string_view::npos ? std::string_view{} : rest.substr(eol + 1);
    if (!line.empty() && line != "stack traceback:") out.traceback.emplace_back(line);
  }
  return out;
}

void ErrorNotice::record(std::string_view text) {
  if (!showing()) ++streaks_;
  shown_ = splitScriptError(text);
  showing_ = true;
  thisFrame_ = true;
}

void ErrorNotice::hold(std::string_view text) {
  if (!showing()) ++streaks_;
  held_ = splitScriptError(text);
  holding_ = true;
}

void ErrorNotice::endFrame() {
  // An error recorded in frame N survives that frame's end and goes at the end of N+1 unless
  // another came.
  if (!thisFrame_) showing_ = false;
  thisFrame_ = false;
}

}  // namespace engine
