// SIGINT, SIGTERM and SIGHUP during a run: the first asks the game to quit at the end of its frame
// (OnQuit, the quit and destruction routines, the log written), the second ends the process at
// once, for a frame that never ends. A watched game's SIGUSR1 (its watcher asking it to quit) counts
// as a first signal that sets no exit status.
//
// Threads: the handler only writes the signal's number into a pipe. A thread of this unit reads it:
// on a first signal it sets the flag the frame loop reads; on a second it runs the forced exit,
// outside the handler, so that it may take the log's locks, then ends the process by that signal.
#pragma once
#include <atomic>
#include <functional>
#include <thread>

class StopSignals {
 public:
  // forcedExit writes what it can of the log; it runs on this unit's thread while the game may
  // still be running.
  StopSignals(bool watched, std::function<void()> forcedExit);
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // A first signal has come.
  bool quitAsked() const { return asked_.load(std::memory_order_acquire); }
  // The stop signal that asked, 0 when none did (or only the watcher).
  static int received();

  // Ends the process by the signal that asked for the quit, once the run has written everything;
  // returns when none did.
  static void endBySignal();

 private:
  void watch();
  static void onSignal(int signal);

  std::function<void()> forcedExit_;
  bool watched_;
  int pipe_[2] = {-1, -1};
  std::thread thread_;
  std::atomic<bool> asked_{false};
};
