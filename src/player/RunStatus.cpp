/*
 * Failure is kept as a flag and ranked only when asked, so the order of reports is irrelevant.
 */
#include "player/RunStatus.h"

#include <cstdio>

void RunStatus::outputFailed(const std::string& what) {
  std::fprintf(stderr, "luahost: %s\n", what.c_str());
  outputFailed_ = true;
}

int RunStatus::status() const {
  if (scriptsFailed_) return 3;
  if (signal_ != 0) return 128 + signal_;
  if (game_ != 0) return game_;
  return outputFailed_ ? 4 : 0;
}
