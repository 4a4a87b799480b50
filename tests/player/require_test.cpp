// Lua code from outside the game finds its modules as on stock LuaJIT: Debian's own libraries from
// disk (package.path, package.cpath), a library vendored in the game laid out as a folder with an
// init.lua, a searcher a library adds, LPeg's shared object shipped inside the package, and `arg`.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "player/GameFixture.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

const std::string kSystemLua = "/usr/share/lua/5.1";
const std::string kLpeg = "/usr/lib/x86_64-linux-gnu/lua/5.1/lpeg.so";

std::vector<fs::path> filesIn(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path());
  return out;
}

}  // namespace

TEST(Require, ThirdPartyModulesFromDiskAndTheGameAsOnStockLuaJit) {
  GameFixture g;
  g.assets["cfg"] = "1";
  // say is laid out as say/init.lua.
  g.assets["src/Lua/say/init.lua"] = readFile(kSystemLua + "/say/init.lua");
  // A library that adds its own searcher after the host's, as module systems do.
  g.assets["src/Lua/virtual.lua"] = R"(
    table.insert(package.loaders, function(name)
      local v = name:match("^virtual%.(.+)$")
      if not v then return "\n\tno virtual module '" .. name .. "'" end
      return function() return "virtual " .. v end
    end)
    return true
  )";
  g.assets["src/Lua/Main.lua"] = R"(
    function Main()
      local lpeg = require("lpeg")  -- package.cpath as the VM has it
      local digits = lpeg.C(lpeg.R("09") ^ 1)
      print("lpeg " .. lpeg.match(digits, "2027ad"))
      local say = require("say")
      say:set("greet", "hello %s")
      print("say " .. say("greet", {"team"}))
      require("virtual")
      print("searcher " .. require("virtual.level1"))
      local ok, e = pcall(require, "pl.List")
      print("before path " .. tostring(ok))
      package.path = ")" + kSystemLua + R"(/?.lua;)" + kSystemLua + R"(/?/init.lua"
      print("penlight " .. tostring(require("pl.List")({1, 2, 3}):len()))
      local ok2, miss = pcall(require, "no.such.module")
      print("miss " .. miss:gsub("\n", "|"))
      Engine.Application.Quit()
    end
  )";
  RunResult r = g.run(g.pack());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("I lpeg 2027\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("I say hello team\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("I searcher virtual level1\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("I before path false\n"), std::string::npos) << r.out;  // package.path starts empty
  EXPECT_NE(r.out.find("I penlight 3\n"), std::string::npos) << r.out;
  // The loader's own text first, where the game's modules were looked for, then the others'.
  const size_t miss = r.out.find("I miss cannot open no/such/module: No such file or directory|\tno file 'src/Weft/Lua/no/such/module.lua'|\tno file 'src/Lua/no/such/module.lua'|");
  ASSERT_NE(miss, std::string::npos) << r.out;
  const std::string line = r.out.substr(miss, r.out.find('\n', miss) - miss);
  for (const char* part : {"no file 'src/Lua/no/such/module/init.lua'", "no field package.preload['no.such.module']",
                           "no file 'src/Lua/no/such/module.so' in the game", "/usr/share/lua/5.1/no/such/module/init.lua",
                           "/usr/lib/x86_64-linux-gnu/lua/5.1/no/such/module.so", "no virtual module 'no.such.module'"})
    EXPECT_NE(line.find(part), std::string::npos) << part << " in " << line;
}

// The package's LPeg is copied once into the data directory, named by its content, and loaded there;
// a second start reuses the copy, and a copy that was changed on disk is written again.
TEST(Require, NativeModuleInThePackageIsCopiedOnceByContentAndLoaded) {
  GameFixture g;
  g.assets["cfg"] = "1";
  const std::string lpeg = readFile(kLpeg);
  g.assets["src/Lua/lpeg.so"] = lpeg;
  g.assets["src/Lua/Main.lua"] = R"(
    function Main()
      package.cpath = ""  -- nothing from disk: only the package can give it
      local lpeg = require("lpeg")
      print("lpeg " .. lpeg.match(lpeg.C(lpeg.P("ab") ^ 1), "ababx"))
      Engine.Application.Quit()
    end
  )";
  const std::string package = g.pack();
  const fs::path lib = fs::path(g.dataDir()) / ".luahost" / "lib";
  RunResult first = g.run(package);
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  EXPECT_NE(first.out.find("I lpeg abab\n"), std::string::npos) << first.out;
  auto copies = filesIn(lib);
  ASSERT_EQ(copies.size(), 1u);  // no temporary left beside it
  EXPECT_EQ(readFile(copies[0]), lpeg);
  EXPECT_EQ(copies[0].filename().string().find('-' + std::to_string(lpeg.size()) + ".so"), 16u) << copies[0];

  const auto written = fs::last_write_time(copies[0]);
  RunResult second = g.run(package);
  ASSERT_EQ(second.status, 0) << second.out << second.err;
  EXPECT_EQ(fs::last_write_time(copies[0]), written);

  writeFile(copies[0], "not a shared object");
  RunResult third = g.run(package);
  ASSERT_EQ(third.status, 0) << third.out << third.err;
  EXPECT_NE(third.out.find("I lpeg abab\n"), std::string::npos) << third.out;
  EXPECT_EQ(readFile(copies[0]), lpeg);
}

// A shared object that does not load is a clear error naming the game's file, and the game goes on.
TEST(Require, BrokenNativeModuleInThePackageIsAnErrorNamingIt) {
  GameFixture g;
  g.assets["cfg"] = "1";
  g.assets["src/Lua/fake.so"] = "\x7f" "ELF but not really";
  g.assets["src/Lua/Main.lua"] = R"(
    function Main()
      local ok, e = pcall(require, "fake")
      print("fake " .. tostring(ok) .. " " .. e:gsub("\n", "|"))
      Engine.Application.Quit()
    end
  )";
  RunResult r = g.run(g.pack());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("I fake false error loading module 'fake' from the game's file 'src/Lua/fake.so' (copied to '" +
                       g.dataDir() + "/.luahost/lib/"),
            std::string::npos)
      << r.out;
}

TEST(Require, ArgHoldsTheStartScriptAndTheArgumentsAfterDashes) {
  GameFixture g;
  g.assets["cfg"] = "1";
  g.assets["src/Lua/Main.lua"] = R"(
    local n, first = select("#", ...), ...
    function Main()
      print(("arg %s|%s|%s|%s n=%d first=%s"):format(arg[0], tostring(arg[1]), tostring(arg[2]), tostring(arg[3]), n, tostring(first)))
      Engine.Application.Quit()
    end
  )";
  const std::string package = g.pack();
  RunResult r = g.run(package, "-- one 'two words' --frames");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("I arg src/Lua/Main.lua|one|two words|--frames n=3 first=one\n"), std::string::npos) << r.out;
  RunResult none = g.run(package);
  EXPECT_NE(none.out.find("I arg src/Lua/Main.lua|nil|nil|nil n=0 first=nil\n"), std::string::npos) << none.out;
  // More than the VM's stack takes as `...`: a clear error, not a crash.
  std::string many = "--";
  for (int i = 0; i < 9000; ++i) many += " x";
  RunResult tooMany = g.run(package, many);
  EXPECT_EQ(tooMany.status, 3);
  EXPECT_NE(tooMany.out.find("E too many arguments for the start script: 9000\n"), std::string::npos) << tooMany.err;
}

// A game whose start script is a busted standalone spec, run with busted's options after "--": a
// failing test ends the run with a non-zero status and the whole report on standard output, after
// the log lines that came before it.
TEST(StandaloneBusted, AFailingSpecEndsNonZeroWithItsReportWhole) {
  for (bool failing : {true, false}) {
    SCOPED_TRACE(failing ? "failing" : "passing");
    GameFixture g;
    g.assets["cfg"] = "1";
    g.assets["src/Lua/Main.lua"] = std::string(R"(
      package.path = ")") + kSystemLua + "/?.lua;" + kSystemLua + R"(/?/init.lua"
      require("busted.runner")()
      describe("standalone", function()
        it("passes", function() assert.is_true(true) end)
        it("compares", function() assert.are.equal(1, )" + (failing ? "2" : "1") + R"() end)
      end)
      function Main() Engine.Application.Quit() end
    )";
    RunResult r = g.run(g.pack(), "-- -o TAP");
    EXPECT_EQ(r.status != 0, failing) << r.out << r.err;
    EXPECT_NE(r.out.find("ok 1 - standalone passes\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(failing ? "not ok 2 - standalone compares\n" : "ok 2 - standalone compares\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("1..2\n"), std::string::npos) << r.out;
    // The boot's log lines, printed before the report, come before it.
    EXPECT_LT(r.out.find("--------->onInit8"), r.out.find("ok 1 - standalone passes")) << r.out;
  }
}
