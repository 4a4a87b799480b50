// `luahost api`: the checked-in reference matches what the binder registers, the language-server
// file loads as Lua and names every class, and the luacheck configuration tells host names from
// misspelled ones.
#include <gtest/gtest.h>

#include <filesystem>

#include "boot/LuaFileUtils.h"
#include "platform/script/Runtime.h"
#include "player/GameFixture.h"

namespace fs = std::filesystem;
using namespace testing_support;

TEST(Api, TheCheckedInReferenceIsWhatTheBinderRegisters) {
  RunResult r = GameFixture::player("api");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out == readFile(fs::path(sourceDir()) / "docs/api.md"))
      << "docs/api.md is out of date: make docs (build/luahost api > docs/api.md)";
  for (const char* name : {"## `Script.LuaFileUtils`", "## `Engine.SceneObject`", "## `LuaBehaviour`", "## Callback types",
                           "| `AddSearchPath` | method |", "| `LuaFileUtils.READ_FILE_PROXY` | `string or nil, number` |",
                           "## Rules of the first scene", "| 2 | PointerDown |", "| 4 | PointerClick |", "| 16 | Cancel |"})
    EXPECT_NE(r.out.find(name), std::string::npos) << name;
  // Every member has its types: a hand-written one declares them where it is registered.
  for (size_t at = r.out.find("—"); at != std::string::npos; at = r.out.find("—", at + 1)) {
    size_t begin = r.out.rfind('\n', at) + 1;
    ADD_FAILURE() << "no types: " << r.out.substr(begin, r.out.find('\n', at) - begin);
  }
}

TEST(Api, TheLanguageServerFileLoadsAndNamesEveryClass) {
  TempDir dir;
  std::string file = (dir / "host.lua").string();
  ASSERT_EQ(GameFixture::player("api --luals " + shellQuote(file)).status, 0);
  std::string defs = readFile(file);
  EXPECT_EQ(defs.rfind("---@meta\n", 0), 0u);
  std::shared_ptr<LuaFileUtils> loader = LuaFileUtils::New();
  {
    script::Runtime runtime(*loader, {.openLuaSocket = false, .bindStandardTables = false});
    EXPECT_NO_THROW(runtime.runString(defs, "@host.lua"));
  }
  std::string markdown = GameFixture::player("api").out;
  int classes = 0;
  for (size_t at = markdown.find("\n## `"); at != std::string::npos; at = markdown.find("\n## `", at + 1), ++classes) {
    size_t begin = at + 5, end = markdown.find('`', begin);
    std::string name = markdown.substr(begin, end - begin);
    EXPECT_NE(defs.find("---@class " + name + "\n"), std::string::npos) << name;
  }
  EXPECT_GT(classes, 30);
  // Functions carry their types, further forms as overloads; FFI structs their metatype's members.
  for (const char* text :
       {"---The object at a path of names from the root (\"Canvas/Loading/Bg/Text\"), or nil.\n---@param path string\n"
        "---@return Engine.SceneObject|nil\nfunction Engine.SceneObject.Find(path) end\n",
        "---@param active boolean\nfunction Engine.SceneObject:SetActive(active) end\n",
        "---@param pattern string\n---@return boolean\n---@overload fun(self: Script.LuaFileUtils, pattern: string, front: boolean): "
        "boolean\nfunction Script.LuaFileUtils:AddSearchPath(pattern) end\n",
        "---@param fileName string\n---@return Std.ByteArray\n---@return number\nfunction Script.LuaFileUtils:ReadFile(fileName) end\n",
        "---@field Length number The number of bytes.\n---@field [integer] number ", "---@param len? integer\n---@return string\nfunction "
        "Std.ByteArray:ToString(len) end\n",
        "---@param fn? fun(a1?: string, a2: number): Std.ByteArray\n",
        // Classes carry their line, and so do fields.
        "---A picture to draw: made in a size, filled from PNG or JPEG bytes or pixel by pixel.\n---@class Engine.Texture\n",
        "---@field fontSize number The size of the glyphs in pixels.\n",
        // Eventer.add's event kinds by name, in the editor's completion of its second argument.
        "---@alias Eventer.Kind\n---| 0 # PointerEnter: ", "---| 4 # PointerClick: ", "---@param kind Eventer.Kind\n"})
    EXPECT_NE(defs.find(text), std::string::npos) << text;
}

// Both example games pass; a copy of each with one host name misspelled (a member read, a class
// field written) does not, and the report names the misspelling.
TEST(Api, LuacheckPassesTheExampleGamesAndFindsAMisspelledHostName) {
  TempDir dir;
  std::string config = (dir / "luacheckrc").string();
  ASSERT_EQ(GameFixture::player("api --luacheck " + shellQuote(config)).status, 0);
  std::string luacheck = "luacheck --no-color --config " + shellQuote(config) + " ";
  struct Case {
    const char* game;
    const char* script;  // below the game's folder
    const char* name;
    const char* misspelled;
    const char* reported;  // what luacheck's report names
  } cases[] = {
      {"demo", "src/Lua/Main.lua", "Engine.Application.Quit", "Engine.Application.Qiut", "Qiut"},
      {"tour", "src/Lua/tour/runner.lua", "Engine.Application.Quit", "Engine.Aplication.Quit", "Aplication"},
      {"tour", "src/Lua/tour/steps/server.lua", "SocketManager.onRecv =", "SocketManager.onRecieve =", "onRecieve"},
  };
  for (const Case& c : cases) {
    std::string game = sourceDir() + "/examples/" + c.game + "/game";
    int status = -1;
    std::string out = capture(luacheck + shellQuote(game), &status);
    EXPECT_EQ(status, 0) << c.game << "\n" << out;

    fs::path copy = dir / (std::string(c.game) + "-" + c.misspelled);
    fs::copy(game, copy, fs::copy_options::recursive);
    std::string text = readFile(copy / c.script);
    size_t at = text.find(c.name);
    ASSERT_NE(at, std::string::npos) << c.script << " has no " << c.name;
    writeFile(copy / c.script, text.replace(at, std::string(c.name).size(), c.misspelled));
    out = capture(luacheck + shellQuote(copy.string()), &status);
    EXPECT_NE(status, 0) << c.misspelled;
    EXPECT_NE(out.find(c.reported), std::string::npos) << c.misspelled << "\n" << out;
  }
}

// The configuration declares only globals that exist: a callback type's display name
// ("Engine.Events.EventAction", "Callback<Engine.LoadRequest>", "Skeleton.…") names no table.
TEST(Api, LuacheckReportsGlobalsTheHostDoesNotHave) {
  TempDir dir;
  std::string config = (dir / "luacheckrc").string();
  ASSERT_EQ(GameFixture::player("api --luacheck " + shellQuote(config)).status, 0);
  struct Case {
    const char* script;
    bool passes;
  } cases[] = {
      {"print(Engine.Time.frameCount, Script.LuaFileUtils.Instance, Eventer.add)\n", true},
      {"print(Skeleton)\n", false},
      {"print(Engine.Events)\n", false},
      {"print(Callback)\n", false},
  };
  for (const Case& c : cases) {
    writeFile(dir / "game.lua", c.script);
    int status = -1;
    std::string out = capture("luacheck --no-color --config " + shellQuote(config) + " " + shellQuote((dir / "game.lua").string()), &status);
    EXPECT_EQ(status == 0, c.passes) << c.script << out;
    if (!c.passes) {
      EXPECT_NE(out.find("undefined"), std::string::npos) << out;
    }
  }
}

// The reference's types held against the members: a game calls every documented function with a
// wrong kind at each argument position, reads every field it can reach and writes a wrong kind to
// every bound read-write field (scripts/declared_types.lua).
TEST(Api, TheMembersAnswerWithTheirDocumentedTypes) {
  GameFixture g;
  RunResult api = GameFixture::player("api");
  ASSERT_EQ(api.status, 0) << api.err;
  ASSERT_EQ(api.out.find("]==]"), std::string::npos);
  g.assets["src/Lua/api.lua"] = "return [==[" + api.out + "]==]\n";
  g.assets["src/Lua/Main.lua"] = readFile(fs::path(sourceDir()) / "tests/player/scripts/declared_types.lua");
  RunResult r = g.run(g.pack(), "--frames 5");
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_EQ(r.out.find("difference:"), std::string::npos) << r.out;
  size_t at = r.out.find("declared types: ");
  ASSERT_NE(at, std::string::npos) << r.out;
  int calls = 0, fields = 0, setters = 0, skipped = 0, differences = -1;
  ASSERT_EQ(std::sscanf(r.out.c_str() + at, "declared types: %d calls, %d fields, %d setters, %d skipped, %d differences",
                        &calls, &fields, &setters, &skipped, &differences),
            5);
  EXPECT_EQ(differences, 0);
  EXPECT_GT(calls, 150);
  EXPECT_GT(fields, 100);
  EXPECT_GT(setters, 50);
  EXPECT_LT(skipped, calls / 5) << r.out.substr(at);
}
