/*
 * Follows a ScriptHost through its life as a component: adding it to a scene object starts a
 * runtime and runs the script Main, and destroying the object runs OnQuit and clears the instance.
 * The hooks and switches are static and are set again for each test, and a test writes its script
 * before addComponent. Scripts report through print, and the tests read the results back from the
 * recorded log.
 */
#include "platform/script/ScriptHost.h"
#include "ScriptTest.h"

namespace script_test {
namespace {

using engine::LogLevel;
using script::ScriptHost;

class ScriptHostTest : public ScriptTest {
 protected:
  ScriptHostTest() {
    // The shared_ptr's deleter does nothing, because loader_ is a member of the fixture and must
    // not be deleted through it.
    ScriptHost::setLoaderProvider([this] { return std::shared_ptr<script::FileLoader>(&loader_, [](script::FileLoader*) {}); });
    ScriptHost::setRegistrar([](lua_State* L) {
      lua_pushstring(L, "from the registrar");
      lua_setglobal(L, "HOST_VALUE");
    });
    ScriptHost::setOpenLuaSocket(true);
    ScriptHost::setOpenLuaDebugger(false);
  }
  ~ScriptHostTest() override {
    // Both hooks are static and the provider captures this, so they are cleared before the
    // fixture's members go away.
    ScriptHost::setLoaderProvider(nullptr);
    ScriptHost::setRegistrar(nullptr);
  }
  std::vector<std::string> printed() {
    std::vector<std::string> out;
    // Only messages that begin with "> " count: "> Main 0" yields "Main 0", and other Info output
    // is ignored.
    for (auto& m : log_.at(LogLevel::Info))
      if (m.rfind("> ", 0) == 0) out.push_back(m.substr(2));
    return out;
  }
};

TEST_F(ScriptHostTest, RunsMainThenSceneLoadedAndQuitOnDestroy) {
  script("Main", R"(
    print('> chunk ' .. HOST_VALUE)
    function Main(...) print('> Main ' .. select('#', ...)) end
    function OnSceneLoaded(i) print('> OnSceneLoaded ' .. tostring(i)) end
    function OnQuit() print('> OnQuit') end
  )");
  engine::SceneObject& boot = engine_.createObject("boot");
  ScriptHost& host = boot.addComponent<ScriptHost>();
  EXPECT_EQ(ScriptHost::instance(), &host);
  ASSERT_NE(script::Runtime::main(), nullptr);
  EXPECT_EQ(script::Runtime::main(), host.runtime());
  // No frame has run yet, so all three steps happen inside addComponent. The first entry also
  // shows that the registrar ran before the chunk.
  EXPECT_EQ(printed(), (std::vector<std::string>{"chunk from the registrar", "Main 0", "OnSceneLoaded 0"}));
  EXPECT_FALSE(ScriptHost::startFailed());
  bool costLogged = false;
  for (auto& m : log_.at(LogLevel::Debug))
    if (m.rfind("Register lua type cost time: ", 0) == 0) costLogged = true;
  EXPECT_TRUE(costLogged);

  engine_.destroy(boot);
  engine_.runFrame();
  EXPECT_EQ(printed().back(), "OnQuit");
  EXPECT_EQ(ScriptHost::instance(), nullptr);
  EXPECT_EQ(script::Runtime::main(), nullptr);
}

TEST_F(ScriptHostTest, MissingMainIsLoggedAndNothingStarts) {
  engine::SceneObject& boot = engine_.createObject("boot");
  boot.addComponent<ScriptHost>();
  auto errors = log_.at(LogLevel::Error);
  ASSERT_EQ(errors.size(), 1u);
  // rfind from position 0 matches only a prefix, so whatever follows the path is left open.
  EXPECT_EQ(errors[0].rfind("cannot open Main: No such file or directory\n\tno file '" + dir_.str() + "/Main.lua'", 0),
            0u)
      << errors[0];
  EXPECT_TRUE(ScriptHost::startFailed());
}

TEST_F(ScriptHostTest, ScriptErrorsAreLoggedWithTracebackAndContained) {
  script("Main", R"(
    function Main() error('main failed') end
    function OnSceneLoaded() print('> still loaded') end
  )");
  engine::SceneObject& boot = engine_.createObject("boot");
  boot.addComponent<ScriptHost>();
  auto errors = log_.at(LogLevel::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Main:2: main failed"), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("stack traceback"), std::string::npos);
  EXPECT_EQ(printed(), (std::vector<std::string>{"still loaded"}));
  EXPECT_TRUE(ScriptHost::startFailed());
}

TEST_F(ScriptHostTest, DroppedHandlesAreFreedOnTheNextFrame) {
  script("Main", "function Main() end\nfunction f() end");
  engine::SceneObject& boot = engine_.createObject("boot");
  ScriptHost& host = boot.addComponent<ScriptHost>();
  script::FunctionRef f = host.runtime()->getFunction("f");
  size_t before = host.runtime()->pendingReleases();
  f.reset();
  // reset only queues the release. The count is relative because start-up may have queued some
  // already.
  EXPECT_EQ(host.runtime()->pendingReleases(), before + 1);
  engine_.runFrame();
  EXPECT_EQ(host.runtime()->pendingReleases(), 0u);
}

TEST_F(ScriptHostTest, DebuggerSwitchOnlyLogs) {
  ScriptHost::setOpenLuaDebugger(true);
  script("Main", "function Main() print('> ran') end");
  engine_.createObject("boot").addComponent<ScriptHost>();
  EXPECT_EQ(printed(), (std::vector<std::string>{"ran"}));
  EXPECT_TRUE(log_.contains("no remote debugger"));
}

}  // namespace
}  // namespace script_test
