/*
 * Writes a game's files to disk, packs them with the player's pack command and runs the player on
 * the result. A test fills the assets and lua maps, calls pack, and hands the path it returns to
 * run. Both go through player, which runs a shell command and gathers its exit status, output and
 * error text.
 */
#include "player/GameFixture.h"

#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testing_support {

void GameFixture::addBoxModule() {
  assets["src/Lua/box.lua"] = R"(
return function(name, x, y, width, height, r, g, b, kind)
  local o = Engine.SceneObject.New(name)
  o.parent = Engine.SceneObject.Find("Canvas")
  local w = o:AddComponent(kind or Engine.UI.RawImage)
  w.rect = Engine.Rect.New(x, y, width, height)
  w.color = Engine.Color.New(r, g, b, 1)
  return w
end)";
}

std::string GameFixture::pack(const std::string& name) {
  fs::path assetDir = dir.path() / (name + ".assets");
  fs::path luaDir = dir.path() / (name + ".lua");
  fs::create_directories(assetDir);
  for (auto& [path, content] : assets) writeFile(assetDir / path, content);
  std::string args = "pack --assets " + shellQuote(assetDir.string());
  if (!lua.empty()) {
    for (auto& [path, content] : lua) writeFile(luaDir / path, content);
    args += " --lua " + shellQuote(luaDir.string());
  }
  std::string out = (dir.path() / name).string();
  RunResult r = player(args + " -o " + shellQuote(out));
  // A failed pack throws, while run hands a failing status back for the test to judge.
  if (r.status != 0) throw std::runtime_error("pack failed: " + r.err);
  return out;
}

RunResult GameFixture::run(const std::string& package, const std::string& extraArgs) {
  return player("run --package " + shellQuote(package) + " --data " + shellQuote(dataDir()) + " --fps 0 " + extraArgs);
}

RunResult GameFixture::player(const std::string& args, const std::string& program) {
  TempDir errDir;
  std::string errFile = (errDir.path() / "err").string();
  RunResult r;
  // Standard error goes to a file of its own to keep it out of the captured output, and is read
  // back before errDir goes out of scope.
  r.out = capture(shellQuote(program) + " " + args + " 2>" + shellQuote(errFile) + " </dev/null",
                  &r.status);
  r.err = readFile(errFile);
  return r;
}

}  // namespace testing_support
