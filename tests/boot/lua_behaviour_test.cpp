// LuaBehaviour through the real runtime: the client component starts it with the whole script
// surface, the scripts' "bind" drives the components.
#include "boot/LuaBehaviour.h"

#include <gtest/gtest.h>

#include "boot/ScriptSurface.h"
#include "platform/engine/FastPathHits.h"
#include "platform/engine/Recycled.h"
#include "platform/script/Call.h"
#include "platform/script/FrameDispatch.h"
#include "platform/script/ScriptHost.h"
#include "platform/script/ScriptTest.h"

namespace {

using engine::LogLevel;
using script::ScriptHost;

// Every Main starts with a recorder: note() appends to a list that the tests read back.
const char kPrelude[] = R"(
  events = {}
  function note(s) events[#events + 1] = s end
  function Main() end
)";

class LuaBehaviourTest : public script_test::ScriptTest {
 protected:
  LuaBehaviourTest() {
    ScriptHost::setLoaderProvider(
        [this] { return std::shared_ptr<script::FileLoader>(&loader_, [](script::FileLoader*) {}); });
    ScriptHost::setRegistrar(&registerScriptSurface);
    // Each frame is 25 ms of real time: one fixed step (0.02 s) per frame after the first.
    engine_.time().setRealtimeSource([this] { return now_; });
  }
  ~LuaBehaviourTest() override {
    ScriptHost::setLoaderProvider(nullptr);
    ScriptHost::setRegistrar(nullptr);
  }

  void startHost(const std::string& source) {
    script("Main", std::string(kPrelude) + source);
    engine_.createObject("host").addComponent<ScriptHost>();
    ASSERT_NE(ScriptHost::instance(), nullptr);
    ASSERT_NE(ScriptHost::instance()->runtime(), nullptr);
  }
  script::Runtime& rt() { return *ScriptHost::instance()->runtime(); }
  lua_State* state() { return rt().state(); }
  void lua(const std::string& source) { rt().runString(source); }
  // Runs source; the error it raised without its traceback, "" when none.
  std::string luaError(const std::string& source) {
    try {
      lua(source);
    } catch (const engine::HostError& e) {
      std::string m = e.what();
      return m.substr(0, m.find("\nstack traceback:"));
    }
    return "";
  }
  std::string eval(const std::string& expr) {
    lua("__result = tostring(" + expr + ")");
    lua_getglobal(state(), "__result");
    std::string s = lua_tostring(state(), -1);
    lua_pop(state(), 1);
    return s;
  }
  std::string events() { return eval("table.concat(events, ' ')"); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      now_ += 0.025;
      engine_.runFrame();
    }
  }
  // Frames after which the script stack is as it was.
  void framesKeepingTheStack(int n) {
    int top = lua_gettop(state());
    frames(n);
    EXPECT_EQ(lua_gettop(state()), top);
  }

  double now_ = 0;
};

TEST_F(LuaBehaviourTest, BindSettingOnlyOnUpdateIsCalledEveryFrameWithTheBoundTable) {
  startHost(R"(
    function bind(b)
      local t = {}
      bound = t
      b.component = t
      b.onUpdate = function(self) note(self == bound and 'u' or 'wrong') end
    end
  )");
  LuaBehaviour& b = engine_.createObject("a").addComponent<LuaBehaviour>();
  frames(3);
  EXPECT_EQ(events(), "u u u");
  b.setEnabled(false);
  b.setEnabled(true);
  engine_.destroy(b);
  frames(1);
  EXPECT_EQ(events(), "u u u u");
  EXPECT_TRUE(log_.at(LogLevel::Error).empty());
}

TEST_F(LuaBehaviourTest, LifeCycleOrderAndNoSecondStartAfterReEnabling) {
  startHost(R"(
    local names = {'onStart', 'onEnable', 'onDisable', 'onUpdate', 'onLateUpdate', 'onFixedUpdate',
                   'onDestroy', 'onValueChanged'}
    function bind(b)
      local t = {}
      b.component = t
      note('bind')
      for _, name in ipairs(names) do
        b[name] = function(self) note(name:sub(3) .. (self == t and '' or '!')) end
      end
    end
  )");
  lua("obj = Engine.SceneObject.New('x'); B = obj:AddComponent(LuaBehaviour)");
  EXPECT_EQ(eval("B == obj:GetComponent(LuaBehaviour)"), "true");
  EXPECT_EQ(eval("tostring(B):match('^LuaBehaviour') ~= nil"), "true");
  EXPECT_EQ(events(), "bind Enable");
  frames(2);
  EXPECT_EQ(events(), "bind Enable Start Update LateUpdate FixedUpdate Update LateUpdate");
  // onValueChanged is the scripts' own slot; a callback field combines like any callback.
  lua("events = {}; B.onValueChanged(B.component)");
  EXPECT_EQ(events(), "ValueChanged");
  // A field reads as the same callback object until it is set again.
  EXPECT_EQ(eval("rawequal(B.onUpdate, B.onUpdate) and not rawequal(B.onUpdate, B.onLateUpdate)"), "true");
  lua("first = B.onUpdate; B.onUpdate = B.onUpdate + function(self) note('more') end");
  EXPECT_EQ(eval("rawequal(first, B.onUpdate)"), "false");
  frames(1);
  EXPECT_EQ(events(), "ValueChanged FixedUpdate Update more LateUpdate");
  lua("events = {}; B.enabled = false; B.enabled = true");
  frames(1);
  EXPECT_EQ(events(), "Disable Enable FixedUpdate Update more LateUpdate");
  lua("events = {}; Engine.SceneObject.Destroy(obj)");
  frames(1);
  EXPECT_EQ(events(), "FixedUpdate Update more LateUpdate Disable Destroy");
  EXPECT_TRUE(log_.at(LogLevel::Error).empty());
}

TEST_F(LuaBehaviourTest, DestroyWithoutBoundTableCallsOnDestroyWithNil) {
  startHost(R"(
    function bind(b) b.onDestroy = function(self) note('destroy ' .. tostring(self)) end end
  )");
  LuaBehaviour& b = engine_.createObject("a").addComponent<LuaBehaviour>();
  EXPECT_FALSE(b.component);
  engine_.destroy(b.sceneObject());
  frames(2);
  EXPECT_EQ(events(), "destroy nil");
  EXPECT_TRUE(log_.at(LogLevel::Error).empty());
}

// The component alone keeps its table alive; destroying it lets the table go, and a second
// component bound to the same table keeps its own hold.
TEST_F(LuaBehaviourTest, TableReferenceIsHeldUntilDestroyAndReleasedOnlyForItsHolder) {
  startHost(R"(
    weak = setmetatable({}, {__mode = 'v'})
    function bind(b)
      if not shared then shared = {} ; weak[1] = shared end
      b.component = shared
      b.onUpdate = function(self) note(tostring(self == weak[1])) end
    end
  )");
  LuaBehaviour& first = engine_.createObject("first").addComponent<LuaBehaviour>();
  LuaBehaviour& second = engine_.createObject("second").addComponent<LuaBehaviour>();
  lua("shared = nil; collectgarbage(); collectgarbage()");
  EXPECT_EQ(eval("weak[1] ~= nil"), "true");

  engine_.destroy(first);
  frames(3);
  lua("collectgarbage(); collectgarbage()");
  EXPECT_EQ(eval("weak[1] ~= nil"), "true");
  EXPECT_TRUE(second.component);
  lua("events = {}");

  engine_.destroy(second);
  frames(2);
  lua("collectgarbage(); collectgarbage()");
  EXPECT_EQ(eval("weak[1] == nil"), "true");
  EXPECT_EQ(events(), "true");  // the last update before the destroy at the end of the frame
}

TEST_F(LuaBehaviourTest, SceneValuesReachBindInOrderAndScriptsEditThem) {
  startHost(R"(
    function bind(b)
      note(b.luaPath .. ' ' .. #b.values)
      for i, v in ipairs(b.values) do
        note(table.concat({i, v.key, v.value, v.strValue, tostring(v.objValue and v.objValue.name),
                           tostring(v.boolValue), v.type}, ':'))
      end
      B = b
    end
  )");
  engine::SceneObject& target = engine_.createObject("target");
  using VD = LuaBehaviour::ValueData;
  VD speed{.key = "speed", .value = 1.5f, .type = 1};
  VD title{.key = "title", .strValue = "hi", .type = 2};
  VD aim{.key = "aim", .objValue = target.weak_from_this(), .boolValue = true, .type = 3};
  LuaBehaviour& b = engine_.createObject("a").addComponent<LuaBehaviour>(std::vector<VD>{speed, title, aim}, "ui/panel");
  EXPECT_EQ(events(), "ui/panel 3 1:speed:1.5::nil:false:1 2:title:0:hi:nil:false:2 3:aim:0::target:true:3");

  // Entries are shared: a script edit is the component's.
  lua("B.values[1].key = 'fast'; B.values[2].objValue = B; B.luaPath = 'other'");
  EXPECT_EQ(b.values()[0]->key, "fast");
  EXPECT_EQ(b.luaPath(), "other");
  EXPECT_EQ(eval("B.values[2].objValue == B"), "true");
  engine_.destroy(target);
  frames(1);
  EXPECT_EQ(eval("B.values[3].objValue"), "nil");

  lua(R"(
    local v = LuaBehaviour.ValueData.New()
    fresh = table.concat({v.key, v.value, v.strValue, tostring(v.objValue), tostring(v.boolValue), v.type}, ':')
    v.key, v.value, v.strValue, v.boolValue, v.type = 'k', 2.25, 's', true, 7.9
    v.objValue = Engine.SceneObject.Find('a')
    B.values = {v}
  )");
  EXPECT_EQ(eval("fresh"), ":0::nil:false:0");
  ASSERT_EQ(b.values().size(), 1u);
  const VD& v = *b.values()[0];
  EXPECT_EQ(v.key, "k");
  EXPECT_EQ(v.value, 2.25f);
  EXPECT_EQ(v.strValue, "s");
  EXPECT_TRUE(v.boolValue);
  EXPECT_EQ(v.type, 7);
  EXPECT_EQ(std::get<engine::SceneWeak<engine::SceneObject>>(v.objValue).lock().get(), &b.sceneObject());
}

// Scripts making objects and behaviours in a loop take a quick path while there is no "bind": the
// objects are still one userdata each, and what the quick path leaves to the members raises their errors.
TEST_F(LuaBehaviourTest, MadeInALoopTheyStayOneObjectEachAndBindStillRuns) {
  startHost("");
  lua(R"(
    local made, same = {}, true
    for i = 1, 300 do  -- more than one batch of boxes made ahead
      local o = Engine.SceneObject.New('m' .. i)
      local b = o:AddComponent(LuaBehaviour)
      same = same and rawequal(o:GetComponent(LuaBehaviour), b) and rawequal(b.sceneObject, o) and
             rawequal(Engine.SceneObject.Find('m' .. i), o) and o.name == 'm' .. i
      made[i] = o
    end
    __same = same
    __default = Engine.SceneObject.New().name
    __text = tostring(made[1]):match('^Engine.SceneObject: 0x') ~= nil
    __last = made[300]
  )");
  EXPECT_EQ(eval("__same"), "true");
  EXPECT_EQ(eval("__default"), "New Object");
  EXPECT_EQ(eval("__text"), "true");
  EXPECT_EQ(eval("Engine.SceneObject.New(12).name"), "12");
  EXPECT_EQ(luaError("Engine.SceneObject.New({})"), "SceneObject.New: bad argument #1 (string expected, got table)");
  EXPECT_EQ(luaError("__last:AddComponent({})"),
            "SceneObject.AddComponent: bad argument #1 (component class expected, got table)");
  EXPECT_EQ(luaError("__last.AddComponent(LuaBehaviour, LuaBehaviour)").find("SceneObject.AddComponent: bad self"), 0u);
  lua("Engine.SceneObject.Destroy(__last)");
  frames(1);
  EXPECT_EQ(luaError("__last:AddComponent(LuaBehaviour)"),
            "SceneObject.AddComponent: the Engine.SceneObject object was destroyed");

  lua("function bind(c) note('bound ' .. c.sceneObject.name) end; Engine.SceneObject.New('x'):AddComponent(LuaBehaviour)");
  EXPECT_EQ(events(), "bound x");
}

TEST_F(LuaBehaviourTest, InertWithoutRuntimeOrBind) {
  // Before the runtime starts.
  LuaBehaviour& early = engine_.createObject("early").addComponent<LuaBehaviour>();
  startHost("function bind(b) note('bind') ; b.onUpdate = function() note('u') end end");
  frames(2);
  EXPECT_EQ(events(), "");
  EXPECT_FALSE(early.onUpdate);
  engine_.destroy(early);
  frames(1);
  EXPECT_TRUE(log_.at(LogLevel::Error).empty());

  // Scripts without "bind".
  lua("bind = nil");
  LuaBehaviour& unbound = engine_.createObject("unbound").addComponent<LuaBehaviour>();
  frames(2);
  EXPECT_EQ(events(), "");
  EXPECT_FALSE(unbound.component);
  EXPECT_TRUE(log_.at(LogLevel::Error).empty());
}

TEST_F(LuaBehaviourTest, CallbackErrorIsLoggedAndOnlyEndsThatCall) {
  startHost(R"(
    function bind(b)
      local t = {n = 0}
      b.component = t
      b.onUpdate = function(self)
        self.n = self.n + 1
        if self.n == 2 then error('boom at ' .. self.n) end
        note(self.n)
      end
      b.onLateUpdate = function(self) note('late' .. self.n) end
    end
  )");
  engine_.createObject("a").addComponent<LuaBehaviour>();
  framesKeepingTheStack(3);
  EXPECT_EQ(events(), "1 late1 late2 3 late3");
  auto errors = log_.at(LogLevel::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("[LuaBehaviour] onUpdate: ", 0), 0u) << errors[0];
  EXPECT_NE(errors[0].find("boom at 2"), std::string::npos);

  // A failing "bind" leaves the component as far as it got.
  lua("function bind(b) b.onUpdate = function() note('half') end; error('bind failed') end; events = {}");
  engine_.createObject("b").addComponent<LuaBehaviour>();
  frames(1);
  EXPECT_EQ(events(), "4 half late4");
  EXPECT_NE(log_.at(LogLevel::Error).back().find("bind failed"), std::string::npos);
}

// A moment a script sets off (SetActive calling onEnable) is reported, not passed to the script
// around it: its error is logged with where it was raised and counts as an error that ended a call.
TEST_F(LuaBehaviourTest, AMomentAScriptSetsOffReportsItsErrorWithItsTraceback) {
  startHost(R"(
    function bind(b)
      b.component = {}
      b.onEnable = function() if armed then error('enable failed') end end
    end
  )");
  lua("obj = Engine.SceneObject.New('x'); obj:AddComponent(LuaBehaviour); obj:SetActive(false)");
  const uint64_t before = script::scriptErrorCount();
  lua("armed = true; obj:SetActive(true); note('went on')");
  EXPECT_EQ(events(), "went on");
  auto errors = log_.at(LogLevel::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("[LuaBehaviour] onEnable: ", 0), 0u) << errors[0];
  EXPECT_NE(errors[0].find("enable failed\nstack traceback:"), std::string::npos) << errors[0];
  EXPECT_EQ(script::scriptErrorCount(), before + 1);
}

// A callback whose function was taken out (and so released) fails as a script error, never a crash.
TEST_F(LuaBehaviourTest, CallbackOverAReleasedFunctionIsAnError) {
  startHost(R"(
    function bind(b)
      b.component = {}
      f = function(self) note('f') end
      b.onUpdate = f
      saved = b.onUpdate
      b.onUpdate = b.onUpdate - f
      b.onLateUpdate = saved
      B = b
    end
  )");
  engine_.createObject("a").addComponent<LuaBehaviour>();
  int top = lua_gettop(state());
  framesKeepingTheStack(2);
  EXPECT_EQ(events(), "");
  auto errors = log_.at(LogLevel::Error);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].rfind("[LuaBehaviour] onLateUpdate: ", 0), 0u) << errors[0];
  EXPECT_NE(errors[0].find("released"), std::string::npos) << errors[0];
  EXPECT_NE(luaError("saved(B.component)").find("released"), std::string::npos);
  EXPECT_EQ(lua_gettop(state()), top);
}

// A frame's call keeps the function's reference number beside the component. A release through
// another holder of the wrapper between frames is seen, also once the number names another function.
TEST_F(LuaBehaviourTest, AReleaseBetweenFramesReachesTheNextFrame) {
  startHost(R"(
    function bind(b)
      b.component = {}
      f = function() note('f') end
      b.onUpdate = f
      B = b
    end
  )");
  engine_.createObject("a").addComponent<LuaBehaviour>();
  frames(1);
  lua("rest = B.onUpdate - f; f = nil; rest = nil; collectgarbage()");
  frames(1);  // the released number is freed here
  lua("B.onLateUpdate = function() note('g') end");
  framesKeepingTheStack(2);
  EXPECT_EQ(events(), "f g g");
  auto errors = log_.at(LogLevel::Error);
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[2].rfind("[LuaBehaviour] onUpdate: ", 0), 0u) << errors[2];
  EXPECT_NE(errors[2].find("released"), std::string::npos) << errors[2];

  // So is the runtime's end: the frames after it do not touch the closed state.
  engine_.destroy(*ScriptHost::instance());
  frames(1);  // the host goes at the end of this frame
  ASSERT_EQ(ScriptHost::instance(), nullptr);
  const size_t before = log_.at(LogLevel::Error).size();
  frames(1);
  errors = log_.at(LogLevel::Error);
  ASSERT_EQ(errors.size(), before + 2);
  for (size_t i = before; i < errors.size(); ++i) EXPECT_NE(errors[i].find("released"), std::string::npos) << errors[i];
}

// The per-frame moments call a script callback's function themselves: also in the self form, and
// for one that replaces itself (its wrapper goes while it runs).
TEST_F(LuaBehaviourTest, SelfFormAndACallbackReplacingItselfWhileItRuns) {
  startHost(R"(
    function bind(b)
      b.component = {name = 't'}
      b.onUpdate = {function(self, t) note(self.name .. ':' .. t.name) end, {name = 'owner'}}
      b.onLateUpdate = function(t)
        b.onLateUpdate = function() note('late again') end
        collectgarbage()
        note('late once ' .. t.name)
      end
    end
  )");
  engine_.createObject("a").addComponent<LuaBehaviour>();
  framesKeepingTheStack(2);
  EXPECT_EQ(events(), "owner:t late once t owner:t late again");
  EXPECT_TRUE(log_.at(LogLevel::Error).empty());
}

// The frame loop leaves a component out of the passes whose callback is unset: one set or cleared
// at any time, by a script or by the host, still counts from the callback's next moment.
TEST_F(LuaBehaviourTest, PerFrameCallbacksSetOrClearedAnyTimeCountFromTheirNextMoment) {
  startHost(R"(
    function bind(b)
      b.component = {}
      if first then second = b ; return end
      first = b
      b.onUpdate = function()
        note('u1')
        first.onUpdate = nil
        first.onLateUpdate = function() note('late1') end
        first.onFixedUpdate = function() note('fixed1') end
        second.onUpdate = function() note('u2') end
      end
    end
  )");
  engine_.createObject("first").addComponent<LuaBehaviour>();
  LuaBehaviour& second = engine_.createObject("second").addComponent<LuaBehaviour>();
  frames(2);  // no fixed step in the first frame
  EXPECT_EQ(events(), "u1 u2 late1 fixed1 u2 late1");

  int late = 0;
  second.setFrameAction(LuaBehaviour::LateUpdatePass, [&](const script::TableRef&) { ++late; });
  second.onUpdate = nullptr;
  EXPECT_FALSE(second.onUpdate);
  lua("events = {}");
  frames(1);
  EXPECT_EQ(events(), "fixed1 late1");
  EXPECT_EQ(late, 1);
  EXPECT_EQ(eval("second.onUpdate == nil and first.onLateUpdate ~= nil"), "true");
  EXPECT_TRUE(log_.at(LogLevel::Error).empty());
}

// At application quit the client component (on the first object) goes first: the components after
// it run no callbacks, and still drop their table.
TEST_F(LuaBehaviourTest, ShutdownAfterTheClientComponentRunsNoCallbacks) {
  startHost("function bind(b) b.component = {} end");
  LuaBehaviour& b = engine_.createObject("a").addComponent<LuaBehaviour>();
  int disabled = 0, destroyed = 0;
  b.setMoment(LuaBehaviour::OnDisable, [&](const script::TableRef&) { ++disabled; });
  b.setMoment(LuaBehaviour::OnDestroy, [&](const script::TableRef&) { ++destroyed; });
  ASSERT_TRUE(b.component);
  b.setEnabled(false);
  b.setEnabled(true);
  EXPECT_EQ(disabled, 1);

  engine_.shutdown();
  EXPECT_EQ(ScriptHost::instance(), nullptr);
  EXPECT_EQ(disabled, 1);
  EXPECT_EQ(destroyed, 0);
  EXPECT_TRUE(log_.at(LogLevel::Error).empty());
}

TEST_F(LuaBehaviourTest, BadInputRaisesNamedErrorsAndKeepsTheStack) {
  startHost("function bind(b) end");
  lua("obj = Engine.SceneObject.New('x'); B = obj:AddComponent(LuaBehaviour)");
  lua("gone = Engine.SceneObject.New('y'):AddComponent(LuaBehaviour); Engine.SceneObject.Destroy(gone.sceneObject)");
  frames(1);
  struct Case {
    const char* source;
    const char* error;
  };
  const Case cases[] = {
      {"B.onUpdate = 5", "LuaBehaviour.onUpdate: bad argument #1 (function or Engine.Events.EventAction<table> expected, got number)"},
      {"B.onStart = {}", "LuaBehaviour.onStart: bad argument #1"},
      {"B.component = 'x'", "LuaBehaviour.component: bad argument #1 (table or nil expected, got string)"},
      {"B.values = nil", "LuaBehaviour.values: bad argument #1"},
      {"B.values = {1}", "LuaBehaviour.values: bad argument #1"},
      {"B.values = {nil, LuaBehaviour.ValueData.New()}", "LuaBehaviour.values: entry 1 is nil"},
      {"B.luaPath = {}", "LuaBehaviour.luaPath: bad argument #1"},
      {"B.nope = 1", "LuaBehaviour has no field 'nope'"},
      {"local b = LuaBehaviour.New()", "New"},
      {"LuaBehaviour.ValueData.New().value = 'abc'", "LuaBehaviour.ValueData.value: bad argument #1"},
      {"LuaBehaviour.ValueData.New().objValue = 5", "LuaBehaviour.ValueData.objValue: bad argument #1"},
      {"LuaBehaviour.ValueData.New().type = nil", "LuaBehaviour.ValueData.type: bad argument #1"},
      {"gone.onUpdate = nil", "LuaBehaviour.onUpdate: the LuaBehaviour object was destroyed"},
      {"local x = gone.component", "LuaBehaviour.component: the LuaBehaviour object was destroyed"},
  };
  for (const Case& c : cases) {
    int top = lua_gettop(state());
    std::string error = luaError(c.source);
    EXPECT_NE(error.find(c.error), std::string::npos) << c.source << " gave: " << error;
    EXPECT_EQ(lua_gettop(state()), top) << c.source;
  }
  EXPECT_EQ(eval("B.onUpdate == nil and B.component == nil and #B.values == 0"), "true");
}

}  // namespace

// Removing a self-form callback hands back the wrapper's own handles only: the component table, taken
// as that callback's self, stays bound, and so does the function for another callback over it.
TEST_F(LuaBehaviourTest, RemovingACallbackKeepsOtherHoldersOfItsFunctionAndSelf) {
  startHost(R"(
    function bind(b)
      b.component = {name = 't'}
      local f = function(t) note(t and t.name or 'nil') end
      b.onUpdate = f
      b.onLateUpdate = {f, b.component}
      local saved = b.onLateUpdate
      b.onLateUpdate = b.onLateUpdate - saved
    end
  )");
  engine_.createObject("a").addComponent<LuaBehaviour>();
  framesKeepingTheStack(2);
  EXPECT_EQ(events(), "t t");
  EXPECT_TRUE(log_.at(LogLevel::Error).empty());
}

// The quick paths give what the members they stand for give, so only their counts show that they
// are still taken: boxes made ahead for New and AddComponent, a frame's calls made by the runtime's
// loop (and through plans where a call is made from C), Destroy without a call into the runtime, and
// the blocks of destroyed objects for new ones.
TEST_F(LuaBehaviourTest, FastPathsAreTakenWhereNothingNeedsTheSlowOnes) {
  startHost("");
  // The quick paths are made with the class's first object.
  lua("Engine.SceneObject.New('first'):AddComponent(LuaBehaviour)");
  const engine::FastPathHits before = engine::fastPathHits;
  lua(R"(
    made = {}
    for i = 1, 300 do  -- more than one batch of boxes made ahead
      local b = Engine.SceneObject.New('q' .. i):AddComponent(LuaBehaviour)
      b.component = {}
      b.onUpdate = function() ticks = (ticks or 0) + 1 end
      made[i] = b
    end
  )");
  EXPECT_EQ(engine::fastPathHits.boxesMadeAhead - before.boxesMadeAhead, 600u);
  // The loop makes a frame's 300 calls, entered once a frame.
  frames(3);
  EXPECT_EQ(engine::fastPathHits.frameLoopRuns - before.frameLoopRuns, 3u);
  EXPECT_EQ(engine::fastPathHits.frameCallsOneByOne - before.frameCallsOneByOne, 0u);
  // It calls the self form too; a callback of two entries is called from C, every frame, without a
  // plan, and the loop goes on after it.
  lua("made[1].onUpdate = {function(self) calls = (calls or 0) + 1 end, {}}");
  lua("made[2].onUpdate = made[2].onUpdate + function() both = (both or 0) + 1 end");
  frames(2);
  EXPECT_EQ(engine::fastPathHits.frameLoopRuns - before.frameLoopRuns, 7u);
  EXPECT_EQ(engine::fastPathHits.frameCallsOneByOne - before.frameCallsOneByOne, 2u);
  EXPECT_EQ(engine::fastPathHits.framePlanMisses - before.framePlanMisses, 2u);
  EXPECT_EQ(eval("calls") + eval("both"), "22");

  EXPECT_EQ(eval("ticks"), "1498");  // 300 a frame, 299 in the two after one was replaced

  const uint64_t destroys = engine::fastPathHits.quickDestroys;
  lua("for i = 1, 300 do Engine.SceneObject.Destroy(made[i].sceneObject) end; made = nil");
  EXPECT_EQ(engine::fastPathHits.quickDestroys - destroys, 300u);
  frames(1);
  const uint64_t recycled = engine::fastPathHits.recycledBlocks;
  lua("for i = 1, 300 do Engine.SceneObject.New('r' .. i):AddComponent(LuaBehaviour) end");
  if (engine::kRecycleBlocks) {
    EXPECT_GE(engine::fastPathHits.recycledBlocks - recycled, 600u);
  }

  // A bind runs script code while a behaviour is made: AddComponent takes the member then, New not.
  lua("function bind() end");
  const uint64_t boxes = engine::fastPathHits.boxesMadeAhead;
  lua("Engine.SceneObject.New('b'):AddComponent(LuaBehaviour)");
  EXPECT_EQ(engine::fastPathHits.boxesMadeAhead, boxes + 1);
}

// Destroying many objects at the frame's end: children before their parent, each object's behaviours
// in their order, what an onDestroy destroys in a round after the current one, each object once
// however often it was asked for; a box kept after destruction is a script error and reads as
// destroyed, and nothing can be parented under an object whose destruction began.
TEST_F(LuaBehaviourTest, DestructionAtTheFrameEndKeepsItsOrderAndCallbacks) {
  startHost(R"(
    function bind(b)
      local name = b.sceneObject.name
      b.onDisable = function() note('disable ' .. name) end
      b.onDestroy = function()
        note('destroy ' .. name)
        if name == 'c1' then
          Engine.SceneObject.Destroy(x)
          local ok, e = pcall(function() stray.parent = p end)
          note(ok and 'parented' or 'refused')
        end
      end
    end
    function object(name, parent)
      local o = Engine.SceneObject.New(name)
      if parent then o.parent = parent end
      o:AddComponent(LuaBehaviour)
      return o
    end
  )");
  lua(R"(
    p = object('p'); c1 = object('c1', p); c2 = object('c2', p); x = object('x'); stray = Engine.SceneObject.New('stray')
    p:AddComponent(LuaBehaviour)
    kept = c1:GetComponent(LuaBehaviour)
  )");
  frames(1);
  lua("events = {}; Engine.SceneObject.Destroy(p); Engine.SceneObject.Destroy(c2); Engine.SceneObject.Destroy(p)");
  EXPECT_EQ(events(), "");
  frames(1);
  EXPECT_EQ(events(), "disable c1 destroy c1 refused disable c2 destroy c2 disable p destroy p disable p destroy p "
                      "disable x destroy x");
  EXPECT_EQ(eval("tostring(p) .. ' ' .. tostring(kept)"), "Engine.SceneObject: destroyed LuaBehaviour: destroyed");
  EXPECT_NE(luaError("return c2.name").find("destroyed"), std::string::npos);
  EXPECT_NE(luaError("return kept.sceneObject").find("destroyed"), std::string::npos);
  EXPECT_NE(luaError("Engine.SceneObject.Destroy(p)").find("destroyed"), std::string::npos);
  EXPECT_EQ(eval("stray.parent == nil and Engine.SceneObject.Find('p') == nil"), "true");
  lua("collectgarbage() collectgarbage()");
  EXPECT_NE(luaError("kept.enabled = true").find("destroyed"), std::string::npos);
  EXPECT_TRUE(log_.at(LogLevel::Error).empty());
}

// A frame's moments are made by the runtime's loop; these rules hold for it exactly as for calls
// made one by one from C (the same cases run both ways): what a call does to the others of its
// moment, errors and their tracebacks, a coroutine yielding inside a call. Behaviours a, b, c are
// made in that order, each noting its name and frame; `on(name, frame, fn)` runs fn in a's onUpdate.
namespace {

const char kThree[] = R"(
  local frame = 0
  local act = {}
  function on(frame, fn) act[frame] = fn end
  function bind(b) B[b.sceneObject.name] = b end
  B = {}
  function make(name, fn)
    local b = Engine.SceneObject.New(name):AddComponent(LuaBehaviour)
    b.component = {name = name}
    b.onUpdate = fn or function(self) note(self.name .. Engine.Time.frameCount) end
    b.onDestroy = function(self) note(name .. '-destroyed') end
    b.onDisable = function() note(name .. '-disabled') end
    return b
  end
  make('a', function(self)
    note('a' .. Engine.Time.frameCount)
    if act[Engine.Time.frameCount] then act[Engine.Time.frameCount]() end
  end)
  make('b')
  make('c')
)";

struct DispatchCase {
  const char* name;
  const char* source;  // after kThree
  const char* events;  // after three frames
  const char* error;   // each error's text
  size_t errors = 0;
  size_t scriptErrors = 0;  // of them, raised by a script
};

const DispatchCase kDispatchCases[] = {
    {"Plain", "", "a1 b1 c1 a2 b2 c2 a3 b3 c3", ""},
    {"DisabledAndEnabledDuringTheMoment",
     "on(1, function() B.b.enabled = false end); on(2, function() B.b.enabled = true end)",
     "a1 b-disabled c1 a2 b2 c2 a3 b3 c3", ""},
    {"ObjectDeactivatedDuringTheMoment", "on(2, function() B.c.sceneObject:SetActive(false) end)",
     "a1 b1 c1 a2 c-disabled b2 a3 b3", ""},
    {"DestroyedDuringTheMomentRunsToTheFrameEnd", "on(1, function() Engine.SceneObject.Destroy(B.b.sceneObject) end)",
     "a1 b1 c1 b-disabled b-destroyed a2 c2 a3 c3", ""},
    {"AddedDuringTheMomentStartsNextFrame",
     "on(1, function() make('d').onStart = function() note('d-start') end end)",
     "a1 b1 c1 d-start a2 b2 c2 d2 a3 b3 c3 d3", ""},
    {"CallbacksReplacedAndClearedDuringTheMoment",
     "on(2, function() B.c.onUpdate = function() note('new-c') end; B.b.onUpdate = nil end)",
     "a1 b1 c1 a2 new-c a3 new-c", ""},
    {"TableReplacedDuringTheMoment", "on(2, function() B.c.component = {name = 'other'} end)",
     "a1 b1 c1 a2 b2 other2 a3 b3 other3", ""},
    {"AnErrorEndsOnlyItsCall",
     "B.b.onUpdate = function(self) if Engine.Time.frameCount == 2 then local t = nil; return t.x end note('b') end",
     "a1 b c1 a2 c2 a3 b c3", "[LuaBehaviour] onUpdate: Main:25: attempt to index local 't' (a nil value)\n"
     "stack traceback:\n\tMain:25: in function <Main:25>", 1, 1},
    {"AYieldInsideACallIsAnError",
     "B.b.onUpdate = function() if Engine.Time.frameCount == 2 then coroutine.yield() end note('b') end",
     "a1 b c1 a2 c2 a3 b c3", "[LuaBehaviour] onUpdate: Main:25: attempt to yield across C-call boundary\n"
     "stack traceback:\n\t[C]: in function 'yield'\n\tMain:25: in function <Main:25>", 1, 1},
    {"ACoroutineInsideACallRunsOn",
     "local co = coroutine.wrap(function() for i = 1, 9 do coroutine.yield(i) end end); "
     "B.b.onUpdate = function() note('co' .. co()) end",
     "a1 co1 c1 a2 co2 c2 a3 co3 c3", ""},
    {"AFunctionReleasedDuringTheMomentIsAnError",
     "f = function(self) note('f') end; B.c.onUpdate = f; on(2, function() local rest = B.c.onUpdate - f end)",
     "a1 b1 f a2 b2 a3 b3", "[LuaBehaviour] onUpdate: Engine.Events.EventAction<table>: the script function was released", 2},
};

void PrintTo(const DispatchCase& c, std::ostream* os) { *os << c.name; }

class FrameDispatchRules : public LuaBehaviourTest,
                           public ::testing::WithParamInterface<std::tuple<DispatchCase, bool>> {
 protected:
  FrameDispatchRules() { script::FrameDispatch::enabled = std::get<1>(GetParam()); }
  ~FrameDispatchRules() override { script::FrameDispatch::enabled = true; }
};

TEST_P(FrameDispatchRules, AsForCallsMadeOneByOne) {
  const auto& [c, loop] = GetParam();
  startHost(std::string(kThree) + c.source);
  const engine::FastPathHits before = engine::fastPathHits;
  const uint64_t counted = script::scriptErrorCount();
  framesKeepingTheStack(3);
  EXPECT_EQ(events(), c.events);
  auto errors = log_.at(LogLevel::Error);
  // The traceback reads as that of a call made from C: the loop's own frames are left out.
  ASSERT_EQ(errors.size(), c.errors) << (errors.empty() ? "" : errors[0]);
  for (const std::string& e : errors) EXPECT_EQ(e, c.error);
  EXPECT_EQ(script::scriptErrorCount() - counted, c.scriptErrors);  // what --strict and the error panel go by
  EXPECT_EQ(engine::fastPathHits.frameLoopRuns > before.frameLoopRuns, loop);
}

INSTANTIATE_TEST_SUITE_P(LuaBehaviour, FrameDispatchRules, ::testing::Combine(::testing::ValuesIn(kDispatchCases), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "InTheLoop" : "OneByOne");
                         });

}  // namespace
