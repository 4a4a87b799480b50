// The keyboard as the engine sees it each frame: which keys are held, which went down or up this
// frame, and the text typed this frame. Keys are named as SDL names them, in lower case ("escape",
// "space", "a", "f11", "left shift"); the device's back button is "escape". The window and the
// player's --key steps drive it, each step due at a given frame. Main thread only.
#pragma once
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct KeyStep {
  enum class Action { Down, Up, Text };
  int64_t frame = 0;  // applied at the start of this frame (or the next one, when it is past)
  Action action = Action::Down;
  int key = -1;      // index of the key's name (Keyboard::keyIndex); unused by Text
  std::string text;  // what the step types into inputString
};

// "FRAME:down:NAME" or "FRAME:up:NAME"; none when malformed or the name is no key. A key going down
// types what it stands for (its character, " " for space, "\n" for return, "\b" for backspace).
std::optional<KeyStep> parseKeyStep(std::string_view text);

class Keyboard {
 public:
  // Every key name there is; an index into this list stands for the key.
  static const std::vector<std::string_view>& keyNames();
  // The key of a name, -1 for a name that is no key.
  static int keyIndex(std::string_view name);
  // What a key types when it goes down: "" for keys that type nothing by themselves.
  static std::string typedBy(std::string_view name);

  // Queues a step; steps of one frame apply in the order they were queued.
  void schedule(KeyStep step);
  // Called by the frame loop before any component runs.
  void advance(int64_t frame);

  bool held(int key) const { return valid(key) && held_[static_cast<size_t>(key)]; }
  bool downThisFrame(int key) const { return valid(key) && down_[static_cast<size_t>(key)]; }
  bool upThisFrame(int key) const { return valid(key) && up_[static_cast<size_t>(key)]; }
  const std::string& inputString() const { return typed_; }

  static constexpr size_t MAXIMUM_KEYS = 256;
  // A frame keeps at most this much typed text; the rest of a flood is dropped.
  static constexpr size_t MAXIMUM_TYPED = 4096;

 private:
  static bool valid(int key) { return key >= 0 && static_cast<size_t>(key) < MAXIMUM_KEYS; }
  void apply(const KeyStep& step);

  std::vector<KeyStep> steps_;  // sorted by frame, stable
  std::bitset<MAXIMUM_KEYS> held_, down_, up_;
  std::string typed_;
};

}  // namespace engine
