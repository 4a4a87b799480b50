// Builds small game packages with the player's own `pack` command and runs the player on them.
#pragma once
#include <map>
#include <string>

#include "support/TestSupport.h"

namespace testing_support {

struct RunResult {
  int status = -1;
  std::string out;  // standard output: the log
  std::string err;  // standard error: the loading echo and start-up failures
};

class GameFixture {
 public:
  // Files of the package's assets directory and of the script archive, by relative path.
  std::map<std::string, std::string> assets;
  std::map<std::string, std::string> lua;

  // Adds the module "box" to the game's scripts: `require("box")(name, x, y, width, height, r, g, b
  // [, kind])` puts a widget of one colour (a raw image unless kind says otherwise) under "Canvas"
  // and returns it.
  void addBoxModule();

  // Packs into the fixture's directory; with lua files, also assets/lua.zip.
  std::string pack(const std::string& name = "game.apk");
  std::string dataDir() const { return (dir.path() / "data").string(); }
  RunResult run(const std::string& package, const std::string& extraArgs = "");

  // Runs the build's player, or another one (an installed copy).
  static RunResult player(const std::string& args, const std::string& program = binaryDir() + "/luahost");

  TempDir dir;
};

}  // namespace testing_support
