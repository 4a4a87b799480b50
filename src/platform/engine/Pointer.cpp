#include "platform/engine/Pointer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace engine {
namespace {

// Coordinates far outside any screen are a typo, not a position.
constexpr double MAXIMUM_COORDINATE = 1e6;

std::optional<double> parseCoordinate(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::string s(text);
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  // strtod stops at the first character it can't use, so "12px" leaves end on the p and is
  // refused. It also reads "nan" and "inf", which isfinite turns away.
  if (*end != '\0' || !std::isfinite(v) || std::fabs(v) > MAXIMUM_COORDINATE) return std::nullopt;
  return v;
}

std::optional<Vector2> parsePosition(std::string_view text) {
  size_t comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  auto x = parseCoordinate(text.substr(0, comma));
  auto y = parseCoordinate(text.substr(comma + 1));
  if (!x || !y) return std::nullopt;
  return Vector2{static_cast<float>(*x), static_cast<float>(*y)};
}

}  // namespace

std::optional<int64_t> parseStepFrame(std::string_view text) {
  int64_t frame = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), frame);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || frame < 0) return std::nullopt;
  return frame;
}

std::optional<PointerStep> parsePointerStep(std::string_view text) {
  size_t first = text.find(':');
  if (first == std::string_view::npos) return std::nullopt;
  std::string_view frameText = text.substr(0, first);
  std::string_view rest = text.substr(first + 1);
  size_t second = rest.find(':');
  std::string_view action = rest.substr(0, second);
  std::optional<std::string_view> where;
  if (second != std::string_view::npos) where = rest.substr(second + 1);

  PointerStep step;
  auto frame = parseStepFrame(frameText);
  if (!frame) return std::nullopt;
  step.frame = *frame;

  if (action == "press") step.action = PointerStep::Action::Press;
  else if (action == "move") step.action = PointerStep::Action::Move;
  else if (action == "release") step.action = PointerStep::Action::Release;
  else return std::nullopt;

  if (!where) {
    if (step.action != PointerStep::Action::Release) return std::nullopt;
    step.hasPosition = false;
    return step;
  }
  auto position = parsePosition(*where);
  if (!position) return std::nullopt;
  step.position = *position;
  return step;
}

void Pointer::schedule(const PointerStep& step) {
  // upper_bound lands behind steps of the same frame: with 0, 5, 5, 9 queued, a new 5 goes in at
  // index 3.
  auto at = std::upper_bound(steps_.begin(), steps_.end(), step.frame,
                             [](int64_t frame, const PointerStep& s) { return frame < s.frame; });
  steps_.insert(at, step);
}

void Pointer::advance(int64_t frame) {
  Vector2 before = position_;
  // Cleared once, before the loop, so a press and a release due in one frame leave both flags set
  // with held_ false.
  pressed_ = released_ = false;
  size_t due = 0;
  while (due < steps_.size() && steps_[due].frame <= frame) apply(steps_[due++]);
  steps_.erase(steps_.begin(), steps_.begin() + static_cast<std::ptrdiff_t>(due));
  delta_ = {position_.x - before.x, position_.y - before.y};
}

void Pointer::apply(const PointerStep& step) {
  if (step.hasPosition) position_ = step.position;
  switch (step.action) {
    case PointerStep::Action::Press:
      // A second press while held is only a move: one pointer, one press at a time.
      if (!held_) held_ = pressed_ = true;
      break;
    case PointerStep::Action::Release:
      if (held_) {
        held_ = false;
        released_ = true;
      }
      break;
    case PointerStep::Action::Move:
      break;
  }
}

}  // namespace engine
