// A game folder run without packing (`run --dir`), in package and archive mode, and watched
// (`--watch`): edits restart the game from its boot with its data kept, a syntax error is reported
// and waited out.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "player/GameFixture.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

// Reads the package's files through each reader a script reaches: require, the package reader and
// the URL loader (the boot's background picture is such a load, logged when missing).
const char* readingMain = R"(
local util = require("lib.util")
function Main()
  local cfg = AndroidZip.loadZipFile("cfg", true)
  print("util " .. util.name .. ", cfg " .. cfg:ToString() .. ", missing " .. tostring(AndroidZip.hasZipFile("nope")))
  Engine.Application.Quit()
end
)";

std::string withoutTimes(const std::string& log) {
  std::string out;
  for (size_t at = 0, end; at < log.size(); at = end + 1) {
    end = log.find('\n', at);
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(at, end - at);
    if (line.find("cost time:") == std::string::npos) out += line + "\n";
  }
  return out;
}

}  // namespace

TEST(GameFolder, RunsInBothModesAsItsPackageDoes) {
  for (bool archive : {false, true}) {
    SCOPED_TRACE(archive ? "archive mode" : "package mode");
    GameFixture g;
    g.assets["cfg"] = "v7";
    auto& scripts = archive ? g.lua : g.assets;
    if (archive) g.lua["cfg"] = "v7";
    scripts["src/Lua/Main.lua"] = readingMain;
    scripts["src/Lua/lib/util.lua"] = "return { name = 'from the game' }\n";
    const std::string package = g.pack();
    const std::string folder = (g.dir / "game.apk.assets").string();
    ASSERT_EQ(run("cd " + shellQuote(folder) + " && mkdir -p ../folder && mv " + shellQuote(folder) + " ../folder/assets"), 0);
    if (archive) {
      ASSERT_EQ(run("cd " + shellQuote((g.dir / "game.apk.lua").string()) + " && zip -q -r -D ../folder/assets/lua.zip ."), 0);
    }
    const std::string mode = archive ? " --has-zip" : "";

    RunResult packed = g.run(package, mode);
    fs::remove_all(g.dataDir());
    RunResult fromFolder = GameFixture::player("run --dir " + shellQuote((g.dir / "folder").string()) + " --data " +
                                               shellQuote(g.dataDir()) + " --fps 0" + mode);
    EXPECT_EQ(fromFolder.status, 0) << fromFolder.out << fromFolder.err;
    const std::string line = "I util from the game, cfg v7, missing false\n";
    EXPECT_NE(packed.out.find(line), std::string::npos) << packed.out;
    EXPECT_NE(fromFolder.out.find(line), std::string::npos) << fromFolder.out;
    // The same boot, line for line, but for the time the binding took.
    EXPECT_EQ(withoutTimes(fromFolder.out), withoutTimes(packed.out));
  }
}

TEST(GameFolder, CommandLineAndFolderMistakesAreToldApart) {
  TempDir dir;
  writeFile(dir / "game/assets/cfg", "v");
  const std::string game = shellQuote((dir / "game").string()), data = " --data " + shellQuote((dir / "data").string());
  struct Case {
    std::string args;
    int status;
    std::string error;
  };
  const Case cases[] = {
      {"--dir " + game + " --package x.apk" + data, 2, "run takes --package FILE or --dir GAME, not both"},
      {data, 2, "run needs --package FILE or --dir GAME"},
      {"--package x.apk --watch" + data, 2, "--watch needs --dir GAME"},
      {"--dir " + shellQuote((dir / "none").string()) + data, 1, "game folder not found: "},
      {"--dir " + shellQuote((dir / "none").string()) + " --watch" + data, 1, "game folder not found: "},
      {"--dir " + shellQuote((dir / "game/assets").string()) + data, 1, "not a game folder (no assets folder inside): "},
  };
  for (const Case& c : cases) {
    RunResult r = GameFixture::player("run " + c.args + " --frames 1");
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_EQ(r.err.rfind("luahost: " + c.error, 0), 0u) << c.args << "\n" << r.err;
  }
}

namespace {

// The player watching a folder, its standard output going to a file.
class Watcher {
 public:
  Watcher(const std::string& args, const fs::path& out) : out_(out) {
    pid_ = fork();
    if (pid_ == 0) {
      if (!freopen(out.c_str(), "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(127);
      execl("/bin/sh", "sh", "-c", ("exec " + shellQuote(binaryDir() + "/luahost") + " " + args).c_str(), nullptr);
      _exit(127);
    }
  }
  ~Watcher() {
    if (pid_ > 0) stop();
  }
  // True once the output holds text after position from; from moves past it.
  bool waitFor(const std::string& text, size_t& from) {
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60); std::chrono::steady_clock::now() < until;) {
      std::string out = fs::exists(out_) ? readFile(out_) : "";
      if (size_t at = out.find(text, from); at != std::string::npos) {
        from = at + text.size();
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  int stop() {
    int status = 0;
    kill(pid_, SIGTERM);
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }
  std::string output() const { return readFile(out_); }

 private:
  fs::path out_;
  pid_t pid_ = -1;
};

// A game that counts its runs in the data directory, says which version it is and stays running.
std::string version(const std::string& v) {
  return "local count = require('lib.count')\n"
         "function Main() print('version " + v + ", run ' .. count()) end\n"
         "function OnQuit() print('quit " + v + "') end\n";
}

}  // namespace

TEST(GameFolder, WatchRestartsOnEveryChangeKeepsTheDataAndWaitsOutASyntaxError) {
  TempDir dir;
  const fs::path lua = dir / "game/assets/src/Lua";
  writeFile(dir / "game/assets/cfg", "v");
  writeFile(lua / "lib/count.lua", R"(return function()
  local file = Engine.Application.persistentDataPath .. "/runs"
  local f = io.open(file)
  local n = (f and tonumber(f:read("*a")) or 0) + 1
  if f then f:close() end
  f = io.open(file, "w")
  f:write(n)
  f:close()
  return n
end
)");
  writeFile(lua / "Main.lua", version("1"));
  // The data directory inside the folder: what the game writes there is no change of the game's.
  Watcher w("run --dir " + shellQuote((dir / "game").string()) + " --data " + shellQuote((dir / "game/data").string()) +
                " --fps 30 --watch",
            dir / "out");
  size_t at = 0;
  ASSERT_TRUE(w.waitFor("I version 1, run 1\n", at)) << w.output();

  // Saved the way many editors save: a file made and removed again to try the folder, then a hidden
  // file written and moved over the script. Only the script is named.
  writeFile(lua / "4913", "");
  fs::remove(lua / "4913");
  writeFile(lua / ".Main.lua.swp", version("2"));
  fs::rename(lua / ".Main.lua.swp", lua / "Main.lua");
  ASSERT_TRUE(w.waitFor("I quit 1\n", at)) << w.output();
  ASSERT_TRUE(w.waitFor("I [watch] assets/src/Lua/Main.lua changed: restarting the game\n", at)) << w.output();
  ASSERT_TRUE(w.waitFor("I version 2, run 2\n", at)) << w.output();

  writeFile(lua / "Main.lua", "function Main()\n  print('x'\nend\n");
  ASSERT_TRUE(w.waitFor("E src/Lua/Main.lua:3: ')' expected", at)) << w.output();
  ASSERT_TRUE(w.waitFor("I [watch] the game ended (exit status 3): waiting for a change under ", at)) << w.output();

  // The fix comes with a module in a folder made after the watch began.
  writeFile(lua / "extra/three.lua", "return 'three'\n");
  writeFile(lua / "Main.lua", version("3") + "print(require('extra.three'))\n");
  ASSERT_TRUE(w.waitFor("I three\n", at)) << w.output();
  ASSERT_TRUE(w.waitFor("I version 3, run 3\n", at)) << w.output();

  // Stopping the watcher quits the game in its own way; nothing else restarted it on the way.
  int status = w.stop();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
  const std::string out = w.output();
  EXPECT_NE(out.find("I quit 3\n", at), std::string::npos) << out;
  size_t restarts = 0;
  for (size_t p = out.find("restarting the game"); p != std::string::npos; p = out.find("restarting the game", p + 1)) ++restarts;
  EXPECT_EQ(restarts, 3u) << out;
}

TEST(GameFolder, WatchReloadsAChangedModuleInPlaceAndKeepsTheOldOneWhenTheNewFails) {
  TempDir dir;
  const fs::path lua = dir / "game/assets/src/Lua";
  writeFile(dir / "game/assets/cfg", "v");
  writeFile(lua / "ui/hero.lua", "return {value = 1}\n");
  writeFile(lua / "Main.lua", R"(local starts, last = 0, nil
function Main()
  local b = Engine.SceneObject.New("hero"):AddComponent(LuaBehaviour)
  b.component = {}
  b.onStart = function() starts = starts + 1 print("onStart " .. starts) end
  b.onUpdate = function()
    local v = require("ui.hero").value
    if v ~= last then print("value " .. tostring(v) .. ", frame " .. Engine.Time.frameCount) last = v end
  end
end
function OnReload(names) print("OnReload " .. table.concat(names, ",")) end
)");
  Watcher w("run --dir " + shellQuote((dir / "game").string()) + " --data " + shellQuote((dir / "data").string()) +
                " --fps 30 --watch",
            dir / "out");
  size_t at = 0;
  ASSERT_TRUE(w.waitFor("I value 1, frame ", at)) << w.output();
  // Saved whole through a hidden file, as editors do: a slow write is never seen half-way.
  const auto save = [](const fs::path& file, const std::string& text) {
    const fs::path hidden = file.parent_path() / ("." + file.filename().string() + ".tmp");
    writeFile(hidden, text);
    fs::rename(hidden, file);
  };

  save(lua / "ui/hero.lua", "return {value = 2}\n");
  ASSERT_TRUE(w.waitFor("I [watch] assets/src/Lua/ui/hero.lua changed: reloading in place\n", at)) << w.output();
  ASSERT_TRUE(w.waitFor("I [reload] ui.hero reloaded in place (", at)) << w.output();
  ASSERT_TRUE(w.waitFor(" ms)\nI OnReload ui.hero\nI value 2, frame ", at)) << w.output();

  // Broken, then gone: the game runs on with the module it had, and says why.
  save(lua / "ui/hero.lua", "return {value = \n");
  ASSERT_TRUE(w.waitFor("E [reload] kept the old module: src/Lua/ui/hero.lua:2: unexpected symbol near '<eof>'", at)) << w.output();
  fs::remove(lua / "ui/hero.lua");
  ASSERT_TRUE(w.waitFor("E [reload] kept the old module: cannot open ui/hero: No such file or directory", at)) << w.output();
  save(lua / "ui/hero.lua", "return {value = 3}\n");
  ASSERT_TRUE(w.waitFor("I value 3, frame ", at)) << w.output();

  // A file that is no script restarts the game.
  save(dir / "game/assets/cfg", "w");
  ASSERT_TRUE(w.waitFor("I [watch] assets/cfg changed: restarting the game\n", at)) << w.output();
  ASSERT_TRUE(w.waitFor("I onStart 1\n", at)) << w.output();
  w.stop();
  const std::string out = w.output();
  // One start before the restart: the reloads ran no onStart and no Main.
  EXPECT_EQ(out.find("I onStart 2"), std::string::npos) << out;
  EXPECT_EQ(out.find("value 2"), out.rfind("value 2")) << out;
  EXPECT_EQ(out.find("I value 1"), out.find("I value 1, frame ")) << out;
}
