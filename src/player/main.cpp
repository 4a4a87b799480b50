// luahost: runs a Lua-scripted game from its package, or packs a package.
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "player/Options.h"
#include "player/Player.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  Command command;
  try {
    command = parseCommandLine(args);
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "luahost: %s\n%s", e.what(), usageText());
    return 2;
  }
  switch (command.kind) {
    case Command::Run: return runGame(command.run);
    case Command::Pack: return packPackage(command.pack);
    case Command::Help: break;
  }
  std::fputs(usageText(), args.size() < 2 ? stderr : stdout);
  return args.size() < 2 ? 2 : 0;
}
