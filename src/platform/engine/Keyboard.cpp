/*
 * Plays a schedule of key steps into per-frame keyboard state. A step written as
 * "frame:action:key" is parsed into a key index, schedule() keeps the steps sorted by frame, and
 * advance() applies those that are due. Held keys last from frame to frame, while presses,
 * releases and typed text are cleared at each advance.
 */
#include "platform/engine/Keyboard.h"

#include <algorithm>
#include <unordered_map>

#include "platform/engine/Pointer.h"

namespace engine {
namespace {

// SDL's key names in lower case, the ones a desktop keyboard has: the keys of one character, then
// the named ones.
constexpr std::string_view characterKeys = "abcdefghijklmnopqrstuvwxyz0123456789'-=[]\\;,./`";
constexpr std::string_view namedKeys[] = {
    "return", "escape", "backspace", "tab", "space", "capslock", "printscreen", "scrolllock", "pause", "insert",
    "home", "pageup", "delete", "end", "pagedown", "right", "left", "down", "up", "numlock", "menu",
    "left ctrl", "left shift", "left alt", "left gui", "right ctrl", "right shift", "right alt", "right gui",
    "keypad /", "keypad *", "keypad -", "keypad +", "keypad enter", "keypad .", "keypad =",
    "keypad 0", "keypad 1", "keypad 2", "keypad 3", "keypad 4", "keypad 5", "keypad 6", "keypad 7", "keypad 8",
    "keypad 9", "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10", "f11", "f12", "f13", "f14", "f15",
    "f16", "f17", "f18", "f19", "f20", "f21", "f22", "f23", "f24"};
// Key indexes run through both lists, so together they must stay within the limit on keys.
static_assert(characterKeys.size() + std::size(namedKeys) <= Keyboard::MAXIMUM_KEYS);

}  // namespace

// A name's position is its key index: "a" is 0, "0" is 26 and "return", the first named key, is
// 47. Reordering the lists renumbers the keys.
const std::vector<std::string_view>& Keyboard::keyNames() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> out;
    for (size_t i = 0; i < characterKeys.size(); ++i) out.push_back(characterKeys.substr(i, 1));
    out.insert(out.end(), std::begin(namedKeys), std::end(namedKeys));
    return out;
  }();
  return names;
}

// Gives -1 for an unknown name. The map's views point into string literals, so they stay valid.
int Keyboard::keyIndex(std::string_view name) {
  static const auto index = [] {
    std::unordered_map<std::string_view, int> out;
    const auto& names = keyNames();
    for (size_t i = 0; i < names.size(); ++i) out.emplace(names[i], static_cast<int>(i));
    return out;
  }();
  auto it = index.find(name);
  return it == index.end() ? -1 : it->second;
}

std::string Keyboard::typedBy(std::string_view name) {
  if (name.size() == 1) return std::string(name);
  if (name == "space") return " ";
  if (name == "return" || name == "keypad enter") return "\n";
  if (name == "backspace") return "\b";
  return "";
}

// Splits at the first two colons: "12:down:a" gives frame 12, key 0 and the text "a". An up step
// carries no text, so a key types once per press.
std::optional<KeyStep> parseKeyStep(std::string_view text) {
  size_t first = text.find(':');
  if (first == std::string_view::npos) return std::nullopt;
  std::string_view frameText = text.substr(0, first), rest = text.substr(first + 1);
  size_t second = rest.find(':');
  if (second == std::string_view::npos) return std::nullopt;
  std::string_view action = rest.substr(0, second), name = rest.substr(second + 1);
  KeyStep step;
  auto frame = parseStepFrame(frameText);
  if (!frame) return std::nullopt;
  step.frame = *frame;
  if (action == "down") step.action = KeyStep::Action::Down;
  else if (action == "up") step.action = KeyStep::Action::Up;
  else return std::nullopt;
  step.key = Keyboard::keyIndex(name);
  if (step.key < 0) return std::nullopt;
  if (step.action == KeyStep::Action::Down) step.text = Keyboard::typedBy(name);
  return step;
}

void Keyboard::schedule(KeyStep step) {
  // Inserting after equal frames keeps steps of one frame in the order they were scheduled, so a
  // down followed by its up stays that way.
  auto at = std::upper_bound(steps_.begin(), steps_.end(), step.frame,
                             [](int64_t frame, const KeyStep& s) { return frame < s.frame; });
  steps_.insert(at, std::move(step));
}

void Keyboard::advance(int64_t frame) {
  down_.reset();
  up_.reset();
  typed_.clear();
  // The steps are sorted, so the due ones form a prefix. Steps for frames already past are applied
  // now, not dropped.
  size_t due = 0;
  while (due < steps_.size() && steps_[due].frame <= frame) apply(steps_[due++]);
  steps_.erase(steps_.begin(), steps_.begin() + static_cast<std::ptrdiff_t>(due));
}

void Keyboard::apply(const KeyStep& step) {
  // Text comes before the key check, so a step without a valid key can still type. Text that would
  // exceed the limit is left out whole, never cut.
  if (typed_.size() + step.text.size() <= MAXIMUM_TYPED) typed_ += step.text;
  if (!valid(step.key)) return;
  const auto k = static_cast<size_t>(step.key);
  switch (step.action) {
    case KeyStep::Action::Down:
      // A repeated down on a held key is no new press. Down and up due in one frame set both marks
      // and leave the key not held.
      if (!held_[k]) down_[k] = true;
      held_[k] = true;
      break;
    case KeyStep::Action::Up:
      if (held_[k]) up_[k] = true;
      held_[k] = false;
      break;
    case KeyStep::Action::Text: break;
  }
}

}  // namespace engine
