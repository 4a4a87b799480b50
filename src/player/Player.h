// The two commands of the player: run a game from its package, and pack a package.
// Both return the process exit status.
#pragma once
#include "player/Options.h"

int runGame(const RunOptions& options);
int packPackage(const PackOptions& options);
