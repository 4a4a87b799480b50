// The watcher's word to the game it runs: the script files to reload in place. The watcher sends a
// batch of paths (relative to the game folder) on its end of a socket pair; the game takes whole
// batches between frames without waiting. A path holds no line break (the watcher restarts the game
// for such a name).
#pragma once
#include <chrono>
#include <string>
#include <vector>

class ReloadChannel {
 public:
  // Both ends; throws std::runtime_error when no socket pair can be made.
  static ReloadChannel make();
  ReloadChannel(ReloadChannel&& other) noexcept;
  ReloadChannel& operator=(ReloadChannel&&) = delete;
  ~ReloadChannel();

  int gameEnd() const { return game_; }
  // In the game: closes the watcher's end. In the watcher: the game's.
  void keepGameEnd();
  void keepWatcherEnd();

  // The watcher: false when the game no longer listens.
  bool send(const std::vector<std::string>& paths);
  // The game: the paths of every batch that came whole since the last call.
  std::vector<std::string> take();
  // The game, between frames: waits until `until` or until something comes; true when it came.
  bool waitUntil(std::chrono::steady_clock::time_point until) const;

 private:
  ReloadChannel(int watcher, int game) : watcher_(watcher), game_(game) {}
  int watcher_ = -1;
  int game_ = -1;
  std::string partial_;
};
