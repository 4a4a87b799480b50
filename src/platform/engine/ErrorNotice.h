// The script error the game shows over itself: the last error of a frame stays on screen until a
// frame passes without one. The script layer records every outermost error here; the renderer draws
// it and the console opens on it. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct ShownError {
  std::string message;                 // the first line, without its place
  std::string where;                   // "src/Lua/hero.lua:12", empty when the message names none
  std::vector<std::string> traceback;  // the traceback's first lines
};

// Splits a script error ("file:line: text\nstack traceback:\n\t...") for the panel.
ShownError splitScriptError(std::string_view text);

class ErrorNotice {
 public:
  static constexpr size_t TRACEBACK_LINES = 4;

  void record(std::string_view text);
  // An error that stays up until released, frames with or without errors alike (a module that
  // failed to reload stays on screen until a reload succeeds).
  void hold(std::string_view text);
  void release() { holding_ = false; }
  // At the end of each frame: a frame without errors takes the panel down.
  void endFrame();
  bool showing() const { return showing_ || holding_; }
  // The frame's error before a held one.
  const ShownError& shown() const { return showing_ ? shown_ : held_; }
  // Grows with every error that puts a panel up after a frame without one.
  uint64_t streaks() const { return streaks_; }

 private:
  ShownError shown_;
  ShownError held_;
  bool showing_ = false;
  bool holding_ = false;
  bool thisFrame_ = false;
  uint64_t streaks_ = 0;
};

}  // namespace engine
