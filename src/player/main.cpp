// luahost: runs a Lua-scripted game from its package, or packs a package.
#include <luajit.h>
#include <malloc.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "player/ApiReference.h"
#include "player/Options.h"
#include "player/Player.h"

// One heap for every thread. A worker hands whole results to the main thread (a decoded bundle's
// dictionaries run to a hundred megabytes) and frees them at the next one; in a heap of its own each
// result was mapped in page by page and the heap dropped again when it was freed, which cost the decode
// worker a fifth of its time. The threads' own caches of small blocks keep the shared heap's lock rare.
constexpr int HEAPS = 1;

int main(int argc, char** argv) {
  mallopt(M_ARENA_MAX, HEAPS);
  std::vector<std::string> args(argv, argv + argc);
  Command command;
  try {
    command = parseCommandLine(args);
  } catch (const std::invalid_argument& e) {
    std::string help = args.size() >= 2 && isCommand(args[1]) ? "luahost " + args[1] + " --help" : "luahost --help";
    std::fprintf(stderr, "luahost: %s\n(%s lists the options)\n", e.what(), help.c_str());
    return 2;
  }
  switch (command.kind) {
    case Command::Run: return command.run.watch ? watchGame(command.run) : leaveAfterRun(runGame(command.run));
    case Command::Test: return leaveAfterRun(runTests(command.test));
    case Command::Pack: return packPackage(command.pack);
    case Command::Api: return writeApi(command.api);
    case Command::Version: std::printf("luahost %s (%s)\n", LUAHOST_VERSION, LUAJIT_VERSION); return 0;
    case Command::CommandHelp: std::fputs(commandHelp(command.name).c_str(), stdout); return 0;
    case Command::Help: break;
  }
  std::fputs(usageText().c_str(), args.size() < 2 ? stderr : stdout);
  return args.size() < 2 ? 2 : 0;
}
