// The keyboard through the player: --key steps reach Engine.Input frame by frame, with the text
// they type, and a name that is no key is a clear error for a script and for the command line.
#include <gtest/gtest.h>

#include "player/GameFixture.h"

namespace {

using testing_support::GameFixture;

// Logs one line a frame: held, went down and went up for "a", then shift held and the typed text.
// The gsub turns a typed newline into a visible \n, so that Return cannot split the line the test
// searches for; its second result, the count, is a surplus argument that string.format ignores.
const char* const keyLogger = R"(
function Main()
  local b = Engine.SceneObject.New("keys"):AddComponent(LuaBehaviour)
  b.component = {}
  b.onUpdate = function()
    local I = Engine.Input
    print(string.format("frame %d a %s %s %s shift %s typed [%s]", Engine.Time.frameCount, tostring(I.GetKey("a")),
      tostring(I.GetKeyDown("a")), tostring(I.GetKeyUp("a")), tostring(I.GetKey("left shift")),
      I.inputString:gsub("\n", "\\n")))
  end
end)";

TEST(Keyboard, ScriptedKeysReachTheGameFrameByFrame) {
  GameFixture game;
  game.assets["src/Lua/Main.lua"] = keyLogger;
  // The steps are deliberately not in frame order: 4 comes before 3, and each must still act on
  // its own frame. The backslash keeps "left shift" one shell argument.
  auto r = game.run(game.pack(), "--frames 6 --key 2:down:a --key 4:up:a --key 3:down:left\\ shift --key 5:down:return "
                                 "--key 5:down:space");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // "a" goes down in frame 2 and up in frame 4, so it is held in 2 and 3, while its down and up
  // flags last one frame each.
  for (const char* line : {"I frame 2 a true true false shift false typed [a]",
                           "I frame 3 a true false false shift true typed []",
                           "I frame 4 a false false true shift true typed []",
                           "I frame 5 a false false false shift true typed [\\n ]",
                           "I frame 6 a false false false shift true typed []"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
}

TEST(Keyboard, UnknownKeyNamesAreClearErrors) {
  GameFixture game;
  // pcall turns each error into printed values, so the run itself still exits with 0.
  game.assets["src/Lua/Main.lua"] = R"(
function Main()
  print("known", pcall(Engine.Input.GetKey, "f11"))
  print("unknown", pcall(Engine.Input.GetKey, "Escape"))
  print("not a name", pcall(Engine.Input.GetKeyDown, 27))
end)";
  std::string apk = game.pack();
  auto r = game.run(apk, "--frames 1");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("I known\ttrue\tfalse"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("I unknown\tfalse\t"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("unknown key name 'Escape'"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("I not a name\tfalse\t"), std::string::npos) << r.out;
  // In turn: unknown key, unknown action, frame not a number, negative frame, empty key, no key
  // part.
  for (const char* bad : {"1:down:Escape", "1:press:a", "x:down:a", "-1:up:a", "1:down:", "1:down"}) {
    auto b = game.run(apk, std::string("--frames 1 --key ") + bad);
    EXPECT_EQ(b.status, 2) << bad;
    EXPECT_NE(b.err.find(std::string("invalid value for --key: '") + bad + "'"), std::string::npos) << b.err;
  }
}

}  // namespace
