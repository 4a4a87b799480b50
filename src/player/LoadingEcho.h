// Echoes the loading text and bar to standard error while they change, so a long unpacking shows
// its progress in the terminal without mixing into the log on standard output. On a terminal the
// echo rewrites one line; elsewhere each change is one line.
#pragma once
#include <string>

class LoadingEcho {
 public:
  LoadingEcho();
  ~LoadingEcho();
  LoadingEcho(const LoadingEcho&) = delete;
  LoadingEcho& operator=(const LoadingEcho&) = delete;

 private:
  void show();
  bool terminal_;
  std::string text_;
  int percent_ = -1;
  std::string shown_;
};
