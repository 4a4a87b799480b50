// The commands of the player: run a game from its package or folder, watch a game folder and run it
// again on every change, and pack a package. Each returns the process exit status.
#pragma once
#include <string>

#include "player/Options.h"

int runGame(const RunOptions& options);
int watchGame(const RunOptions& options);
int packPackage(const PackOptions& options);
// Runs the game's busted specs inside the host: 0 when every test passed, 1 otherwise.
int runTests(const TestOptions& options);

// The status of a finished run; leaves the process at once when a worker did not stop at quit.
int leaveAfterRun(int status);
// Why the game to run is not there (no package file, no game folder), or "".
std::string missingGame(const RunOptions& options);
