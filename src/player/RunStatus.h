// The exit status of a run, from what ended it and which of the outputs it was asked for failed.
// The strongest reason wins: the scripts did not start (3), then a stop signal (128+N), then the
// game's own status (Quit(code), os.exit(code)), then a failed output (4), then 0. A failed output
// does not end the run; each is one line on standard error.
#pragma once
#include <string>

class RunStatus {
 public:
  void scriptsFailed() { scriptsFailed_ = true; }
  void stoppedBy(int signal) { signal_ = signal; }
  void gameStatus(int status) { game_ = status; }
  // Writes "luahost: <what>" on standard error.
  void outputFailed(const std::string& what);
  int status() const;

 private:
  bool scriptsFailed_ = false;
  int signal_ = 0;
  int game_ = 0;
  bool outputFailed_ = false;
};
