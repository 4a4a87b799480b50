// A game script that reaches for a host object's finalizer, or keeps an object past it, gets a script
// error and never memory that was freed: the object's metatable is out of its reach, a finalizer
// takes only a live box of its own class, and a finalized box is refused by every member.
#include <gtest/gtest.h>

#include "player/GameFixture.h"

using namespace testing_support;

namespace {

// Runs `body` (statements that end in `return text`) as the game's Main through `run --dir` and
// returns what it printed, or the whole run when it did not end cleanly. `err(f, ...)` gives f's
// error without its position, or "no error".
std::string outcome(const std::string& body) {
  TempDir dir;
  writeFile(dir / "game/assets/cfg", "v");
  writeFile(dir / "game/assets/src/Lua/Main.lua", R"(
local function err(f, ...)
  local ok, e = pcall(f, ...)
  if ok then return "no error" end
  return (tostring(e):gsub("^[^:]*:%d+: ", ""))
end
local function run()
)" + body + R"(
end
function Main()
  print("outcome: " .. run())
  collectgarbage()
  Engine.Application.Quit()
end
)");
  RunResult r = GameFixture::player("run --dir " + shellQuote((dir / "game").string()) + " --data " +
                                    shellQuote((dir / "data").string()) + " --frames 3");
  const std::string mark = "I outcome: ";
  const size_t at = r.out.find(mark);
  const bool clean = r.status == 0 && at != std::string::npos && r.err.find("Sanitizer") == std::string::npos &&
                     r.err.find("runtime error") == std::string::npos;
  if (!clean) return "status " + std::to_string(r.status) + "\n" + r.out + r.err;
  return r.out.substr(at + mark.size(), r.out.find('\n', at) - at - mark.size());
}

struct Case {
  const char* name;
  const char* body;
  const char* expected;
};

void expectOutcomes(std::initializer_list<Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(outcome(c.body), c.expected) << c.name;
}

}  // namespace

// getmetatable answers the class table for every kind of box: plain ones owned by their userdata,
// scene objects and components known by handle, and those the quick paths make ahead (SceneObject.New,
// AddComponent(LuaBehaviour)).
TEST(Finalizers, ScriptsSeeTheClassTableInPlaceOfAHostObjectsMetatable) {
  expectOutcomes({
      {"texture", R"(
        local t = Engine.Texture.New(2, 3)
        return tostring(getmetatable(t) == Engine.Texture) .. " " .. err(function() getmetatable(t).__gc(t) end)
            .. " " .. t.width .. "x" .. t.height)",
       "true attempt to call field '__gc' (a nil value) 2x3"},
      {"record", "return tostring(getmetatable(Misc.INFO.New()) == Misc.INFO)", "true"},
      {"scene object and components", R"(
        local o = Engine.SceneObject.New("o")
        local b, i = o:AddComponent(LuaBehaviour), o:AddComponent(Engine.UI.Image)
        return tostring(getmetatable(o) == Engine.SceneObject and getmetatable(b) == LuaBehaviour
            and getmetatable(i) == Engine.UI.Image and getmetatable(b.sceneObject) == Engine.SceneObject)
            .. " " .. err(function() getmetatable(o).__index = error end) .. " " .. o.name)",
       "true no error o"},
  });
}

// The finalizer stays reachable through the debug library; called by hand it finalizes the box once,
// and the box then names what happened to it wherever it is used.
TEST(Finalizers, AFinalizedObjectIsRefusedByItsFieldsMethodsAndTheMembersItIsGivenTo) {
  expectOutcomes({
      {"texture finalized twice by hand", R"(
        local t = Engine.Texture.New(2, 2)
        local gc = debug.getmetatable(t).__gc
        gc(t) gc(t)
        local image = Engine.SceneObject.New("i"):AddComponent(Engine.UI.Image)
        return tostring(t) .. " | " .. err(function() return t.width end) .. " | " .. err(function() t:Apply() end)
            .. " | " .. err(function() image.texture = t end))",
       "Engine.Texture: finalized | Texture.width: the Engine.Texture object was finalized | Texture.Apply: the "
       "Engine.Texture object was finalized | Image.texture: bad argument #1 (a live Engine.Texture; the object was "
       "finalized expected, got Engine.Texture)"},
      // A finalizer of the script's own (a proxy) saves the texture in a global in the same collection
      // that finalizes the texture.
      {"texture resurrected through a global", R"(
        local function keepOnCollection(object)
          local p = newproxy(true)
          getmetatable(p).__gc = function() Saved = object end
        end
        keepOnCollection(Engine.Texture.New(2, 2))
        collectgarbage() collectgarbage()
        return tostring(Saved) .. " | " .. err(function() return Saved.height end) .. " | "
            .. err(function() return Saved:LoadImage(Std.ByteArray.New(1)) end))",
       "Engine.Texture: finalized | Texture.height: the Engine.Texture object was finalized | Texture.LoadImage: "
       "the Engine.Texture object was finalized"},
  });
}

// Anything but a live box of its own class is refused, LuaJIT's own file objects included; their
// finalizer is the io library's, which closes a file once and leaves the standard streams open.
TEST(Finalizers, AFinalizerRefusesWhatIsNotItsOwnBox) {
  expectOutcomes({
      {"foreign values", R"(
        local gc = debug.getmetatable(Engine.Texture.New(1, 1)).__gc
        local out = {}
        for _, v in ipairs({io.stdout, {}, 7, Engine.SceneObject.New("o"), Misc.INFO.New()}) do
          out[#out + 1] = err(gc, v)
        end
        return table.concat(out, " | "))",
       "Texture.__gc: bad self (Engine.Texture expected, got userdata) | Texture.__gc: bad self (Engine.Texture "
       "expected, got table) | Texture.__gc: bad self (Engine.Texture expected, got number) | Texture.__gc: bad "
       "self (Engine.Texture expected, got Engine.SceneObject) | Texture.__gc: bad self (Engine.Texture expected, "
       "got Misc.INFO)"},
      {"io files", R"(
        getmetatable(io.stdout).__gc(io.stdout)
        local f = io.tmpfile()
        getmetatable(f).__gc(f)
        getmetatable(f).__gc(f)
        return io.type(io.stdout) .. " " .. io.type(f) .. " " .. err(function() f:write("x") end))",
       "file closed file attempt to use a closed file"},
      {"class table's own metatable", R"(
        Engine.Texture.New(1, 1)  -- the class complete
        return err(getmetatable(Engine.Texture).__newindex, 5, 'k', 1))",
       "Texture.__newindex: bad self (class table expected, got number)"},
  });
}

// The quick path of AddComponent tells a scene object by its real metatable: a real one still takes
// it (no host C function runs but the batch maker of boxes; the slow path calls its member each time), and a
// script's userdata that answers getmetatable with the class table takes the slow path, which refuses it;
// the real metatable itself is given to nothing else.
TEST(Finalizers, TheQuickPathTakesRealSceneObjectsAndRefusesALookalike) {
  expectOutcomes({
      {"real scene objects", R"(
        local objects = {}
        for i = 1, 100 do objects[i] = Engine.SceneObject.New("o" .. i) end
        local cCalls = 0
        debug.sethook(function()  -- C functions of the host, not LuaJIT's builtins (an FFI call is one)
          local f = debug.getinfo(2, "Sf")
          if f.what == "C" and not tostring(f.func):find("builtin") then cCalls = cCalls + 1 end
        end, "c")
        for i = 1, 100 do objects[i]:AddComponent(LuaBehaviour) end
        debug.sethook()
        return tostring(cCalls < 10))",
       "true"},
      {"proxy", R"(
        local p = newproxy(true)
        getmetatable(p).__metatable = Engine.SceneObject
        local add = Engine.SceneObject.New("o").AddComponent
        return err(add, p, LuaBehaviour))",
       "SceneObject.AddComponent: bad self (Engine.SceneObject expected, got userdata; call methods with ':')"},
      // A userdata of the script's own given the real metatable would be read as a box (past its end)
      // by every member and by the quick paths of Destroy and AddComponent.
      {"userdata given the real metatable", R"(
        local o = Engine.SceneObject.New("o")
        local p = newproxy()
        local ok = pcall(debug.setmetatable, p, {}) and debug.getmetatable(p) ~= nil
        return err(debug.setmetatable, p, debug.getmetatable(o)) .. " | " .. tostring(ok) .. " | "
            .. err(Engine.SceneObject.Destroy, p))",
       "debug.setmetatable: a host object's metatable is for host objects only | true | SceneObject.Destroy: bad "
       "argument #1 (Engine.SceneObject expected, got userdata)"},
  });
}
