// Eventer through the real runtime: scripts set its handlers and add UI handlers; the engine's
// pointer and fixed steps drive it. A scene with a button on the canvas, an event system, a collider
// under the button and one beside it.
#include "bridge/Eventer.h"

#include <gtest/gtest.h>

#include "boot/ScriptSurface.h"
#include "platform/engine/Collider.h"
#include "platform/engine/Image.h"
#include "platform/engine/Pointer.h"
#include "platform/engine/UiEventSystem.h"
#include "platform/engine/UiHitTester.h"
#include "platform/script/ScriptTest.h"

namespace {

using engine::LogLevel;
using engine::Vector2;
using engine::Vector3;

constexpr Vector2 OnButton{100, 100};  // over the button and the collider "under"
constexpr Vector2 OnCube{5, 5};        // over the collider "cube" only

// Notes go to a list the tests read back; f(tag) makes a handler that notes its tag and argument.
const char kPrelude[] = R"(
  events = {}
  function note(s) events[#events + 1] = s end
  function f(tag)
    return function(v)
      if type(v) == 'table' then note(tag .. '(' .. v.x .. ',' .. v.y .. ')') else note(tag) end
    end
  end
  function find(path) return Engine.SceneObject.Find(path) end
)";

class EventerTest : public script_test::ScriptTest {
 protected:
  static constexpr double Step = 0.25;

  EventerTest() {
    Eventer::eventData.reset();
    Eventer::list.clear();
    Eventer::graphicRaycaster.reset();
    Eventer::flagOnUI = false;
    engine_.time().setFixedDeltaTime(Step);
    engine_.time().setRealtimeSource([this] { return now_; });

    auto& canvas = engine_.createObject("Canvas");
    canvas.addComponent<engine::UiHitTester>();
    auto& button = canvas.addChild("Button").addComponent<engine::Image>();
    button.setLocalPosition({OnButton.x, OnButton.y, 0});
    button.setSize({40, 40});
    engine_.createObject("EventSystem").addComponent<engine::UiEventSystem>();
    collider("under", {OnButton.x, OnButton.y, 0});
    collider("cube", {0, 0, 0});
    collider("far", {-100, -100, 0});

    start();
    registerScriptSurface(L());
    run(kPrelude);
    pointer().moveTo({1000, 1000});
    frame();
  }

  engine::Collider& collider(const std::string& name, Vector3 at) {
    auto& c = engine_.createObject(name).addComponent<engine::Collider>();
    c.setCenter(at);
    c.setSize({20, 20, 20});
    return c;
  }
  engine::Pointer& pointer() { return engine_.pointer(); }
  void frame() {
    engine_.runFrame();
    now_ += Step;
  }
  void press(Vector2 at) {
    pointer().press(at);
    frame();
  }
  void release() {
    pointer().release();
    frame();
  }
  std::string events() {
    std::string out = global("table.concat(events, ' ')");
    run("events = {}");
    return out;
  }
  // The error a chunk raised; the Lua stack must be as it was.
  std::string failure(const std::string& source) {
    int top = lua_gettop(L());
    std::string e = error(source);
    EXPECT_EQ(lua_gettop(L()), top) << source;
    return e;
  }

  double now_ = 0;
};

TEST_F(EventerTest, PressHoldAndReleaseOnTheCollider) {
  run(R"(
    ev = find('cube'):AddComponent(Eventer)
    ev.onMouseDown = f('down'); ev.onMouseDrag = f('drag'); ev.onMouseUp = f('up'); ev.onMouseClick = f('click')
  )");
  press(OnCube);
  EXPECT_EQ(events(), "down(5,5)");
  pointer().moveTo({7, 6});
  frame();
  pointer().moveTo({60, 60});  // off the collider: the press still owns the pointer
  frame();
  EXPECT_EQ(events(), "drag(7,6) drag(60,60)");
  release();
  // A click is every release, wherever it ends.
  EXPECT_EQ(events(), "up(60,60) click(60,60)");

  // A release without movement: up, then click, both at the release position.
  pointer().press(OnCube);
  pointer().release();
  frame();
  EXPECT_EQ(events(), "down(5,5) up(5,5) click(5,5)");
  EXPECT_EQ(global("ev.onMouseDown ~= nil"), "true");
  EXPECT_EQ(global("find('cube'):GetComponent(Eventer) == ev"), "true");

  // A handler may clear the field it runs from.
  run("ev.onMouseDown = nil; ev.onMouseUp = nil; ev.onMouseClick = function() note('once'); ev.onMouseClick = nil end");
  for (int i = 0; i < 2; ++i) {
    press(OnCube);
    release();
  }
  EXPECT_EQ(events(), "once");
}

TEST_F(EventerTest, APressOnTheUiCallsNoPointerHandler) {
  run(R"(
    ev = find('under'):AddComponent(Eventer)
    ev.onMouseDown = f('down'); ev.onMouseDrag = f('drag'); ev.onMouseUp = f('up'); ev.onMouseClick = f('click')
  )");
  press(OnButton);
  frame();
  release();
  EXPECT_EQ(events(), "");
  EXPECT_TRUE(Eventer::flagOnUI);
  ASSERT_EQ(Eventer::list.size(), 1u);
  EXPECT_EQ(Eventer::list[0].object->name(), "Button");

  // Once the button is gone the same collider relays again.
  engine_.find("Canvas/Button")->setActive(false);
  press(OnButton);
  release();
  EXPECT_EQ(events(), "down(100,100) up(100,100) click(100,100)");
  EXPECT_FALSE(Eventer::flagOnUI);
}

TEST_F(EventerTest, TheLastTestedPressGovernsEventersWithoutOnMouseDown) {
  run(R"(
    silent = find('cube'):AddComponent(Eventer)        -- no onMouseDown: never tests
    silent.onMouseDrag = f('drag'); silent.onMouseUp = f('up'); silent.onMouseClick = f('click')
    local under = find('under'):AddComponent(Eventer)
    under.onMouseDown = f('under down')
    local far = find('far'):AddComponent(Eventer)
    far.onMouseDown = f('far down')
  )");
  // No test has run yet: the flag is false.
  press(OnCube);
  frame();
  release();
  EXPECT_EQ(events(), "drag(5,5) up(5,5) click(5,5)");

  press(OnButton);  // tested: over the UI
  release();
  press(OnCube);
  frame();
  release();
  EXPECT_EQ(events(), "");

  press({-100, -100});  // tested: not over the UI
  release();
  press(OnCube);
  release();
  EXPECT_EQ(events(), "far down(-100,-100) up(5,5) click(5,5)");
}

TEST_F(EventerTest, AddedUiHandlersRunInOrderAndRemoveClearsEveryKind) {
  run(R"(
    button = find('Canvas/Button'):GetComponent(Engine.Component)
    Eventer.add(button, 4, function(d) note('click one ' .. d.position.x .. ',' .. d.pressPosition.y) end)
    Eventer.add(button, 2, function(d) note('down') end)
    Eventer.add(button, 4, {function(self, d) note('click two ' .. self.tag) end, {tag = 'self'}})
    ev = find('Canvas/Button'):GetComponent(Eventer)
  )");
  EXPECT_EQ(global("ev ~= nil"), "true");
  EXPECT_EQ(engine_.find("Canvas/Button")->getComponent<Eventer>()->triggers.size(), 3u);
  press(OnButton);
  release();
  EXPECT_EQ(events(), "down click one 100,100 click two self");
  // The handler fields are not entries: remove leaves them.
  run("ev.onCollisionEnter = f('enter'); Eventer.remove(button)");
  press(OnButton);
  release();
  EXPECT_EQ(events(), "");
  EXPECT_EQ(global("ev.onCollisionEnter ~= nil"), "true");

  // remove on an object without an Eventer does nothing (and adds none).
  run("Eventer.remove(find('cube'):GetComponent(Engine.Component))");
  EXPECT_EQ(engine_.find("cube")->getComponent<Eventer>(), nullptr);
}

TEST_F(EventerTest, CollisionsReachTheHandlersWithTheRecord) {
  run(R"(
    ev = find('cube'):AddComponent(Eventer)
    local function c(tag) return function(r) note(tag .. ':' .. r.sceneObject.name .. '@' .. r.contactPoint.x) end end
    ev.onCollisionEnter = c('enter'); ev.onCollisionStay = c('stay'); ev.onCollisionExit = c('exit')
  )");
  auto* far = engine_.find("far")->getComponent<engine::Collider>();
  far->setCenter({15, 0, 0});
  frame();
  frame();
  far->setCenter({-100, -100, 0});
  frame();
  EXPECT_EQ(events(), "enter:far@7.5 stay:far@7.5 exit:far@7.5");
}

TEST_F(EventerTest, ErrorsInHandlersAreLoggedAndContained) {
  run(R"(
    ev = find('cube'):AddComponent(Eventer)
    ev.onMouseDown = function() error('down failed') end
    ev.onMouseUp = f('up')
  )");
  int top = lua_gettop(L());
  press(OnCube);
  release();
  EXPECT_EQ(lua_gettop(L()), top);
  EXPECT_EQ(events(), "up(5,5)");
  bool logged = false;
  for (auto& m : log_.at(LogLevel::Exception)) logged |= m.find("down failed") != std::string::npos;
  EXPECT_TRUE(logged);

  // A handler whose function was released by a removal through a copy sharing its wrapper.
  run(R"(
    local g = f('drag')
    ev.onMouseDown = nil
    ev.onMouseDrag = g
    local copy = ev.onMouseDrag
    rest = copy - g
  )");
  runtime_->flushReleases();
  press(OnCube);
  frame();
  release();
  EXPECT_EQ(lua_gettop(L()), top);
  EXPECT_EQ(events(), "up(5,5)");
  logged = false;
  for (auto& m : log_.at(LogLevel::Exception)) logged |= m.find("released") != std::string::npos;
  EXPECT_TRUE(logged);
}

TEST_F(EventerTest, BadInputRaisesScriptErrorsNamingTheMember) {
  run("ev = find('cube'):AddComponent(Eventer)");
  struct Case {
    const char* source;
    const char* message;
  };
  const Case cases[] = {
      {"Eventer.add(nil, 4, f('x'))", "Eventer.add: component is nil"},
      {"Eventer.add(ev, 'four', f('x'))", "Eventer.add: bad argument #2"},
      {"Eventer.add(ev, 4, 5)", "Eventer.add: bad argument #3"},
      {"Eventer.add(ev, 4, {})", "Eventer.add: bad argument #3"},
      {"Eventer.add(42, 4, f('x'))", "Eventer.add: bad argument #1"},
      {"Eventer.remove('cube')", "Eventer.remove: bad argument #1"},
      {"ev.onMouseDown = 5", "Eventer.onMouseDown: bad argument"},
      {"ev.onCollisionEnter = ev", "Eventer.onCollisionEnter: bad argument"},
      {"Eventer.New()", "New"},
  };
  for (const Case& c : cases) {
    std::string e = failure(c.source);
    EXPECT_NE(e.find(c.message), std::string::npos) << c.source << " -> " << e;
  }
  // A handler of another callback type is refused.
  std::string e = failure("ev.onMouseDown = ev.onCollisionEnter or Script.Callback.CollisionEventAction.New(f('x'))");
  EXPECT_NE(e.find("Eventer.onMouseDown: bad argument"), std::string::npos) << e;

  // A destroyed Eventer.
  run("gone = find('far'):AddComponent(Eventer)");
  engine_.destroy(*engine_.find("far"));
  frame();
  e = failure("gone.onMouseUp = f('x')");
  EXPECT_NE(e.find("destroyed"), std::string::npos) << e;
  e = failure("Eventer.add(gone, 4, f('x'))");
  EXPECT_NE(e.find("Eventer.add"), std::string::npos) << e;
}

// The over-UI test without the objects it expects, or after they went with a scene.
TEST_F(EventerTest, TheUiTestSurvivesMissingObjects) {
  engine_.destroy(*engine_.find("Canvas"));
  engine_.destroy(*engine_.find("EventSystem"));
  frame();
  pointer().moveTo(OnButton);
  frame();
  EXPECT_FALSE(Eventer::isOnUI());
  EXPECT_TRUE(Eventer::eventData != nullptr);
  EXPECT_TRUE(Eventer::eventData->eventSystem.expired());

  // Found once, kept: a canvas that appears later is not looked up again.
  auto& canvas = engine_.createObject("Canvas");
  canvas.addComponent<engine::UiHitTester>();
  canvas.addChild("Wide").addComponent<engine::Image>().setSize({5000, 5000});
  EXPECT_FALSE(Eventer::isOnUI());

  EXPECT_THROW(Eventer::add(nullptr, 0, {}), engine::HostError);
  Eventer::remove(nullptr);
}

TEST_F(EventerTest, TheTesterGoneWithItsSceneFindsNothing) {
  pointer().moveTo(OnButton);
  frame();
  EXPECT_TRUE(Eventer::isOnUI());
  engine_.destroy(*engine_.find("Canvas"));
  frame();
  EXPECT_FALSE(Eventer::isOnUI());
  EXPECT_TRUE(Eventer::list.empty());
}

}  // namespace

namespace {

using testing_support::capture;
using testing_support::shellQuote;

// The player end to end: a package whose Main adds UI handlers to the loading screen, and the pointer
// scripted from the command line.
TEST(EventerPlayer, ScriptedPointerReachesUiHandlers) {
  testing_support::TempDir dir;
  testing_support::writeFile(dir / "assets/cfg", "v1");
  testing_support::writeFile(dir / "assets/src/Lua/Main.lua", R"(
function Main()
  -- The raw image draws last: it is the topmost widget of the loading screen, in its middle.
  local top = Engine.SceneObject.Find("Canvas/Loading/Effect/RawImage"):GetComponent(Engine.Component)
  local function say(what) return function(d) print(what .. " " .. d.position.x .. "," .. d.position.y) end end
  Eventer.add(top, 2, say("ui down"))
  Eventer.add(top, 4, say("ui click"))
end)");
  const std::string player = shellQuote(testing_support::binaryDir() + "/luahost");
  const std::string apk = (dir / "game.apk").string();
  int status = -1;
  capture(player + " pack --assets " + shellQuote((dir / "assets").string()) + " -o " + shellQuote(apk), &status);
  ASSERT_EQ(status, 0);

  std::string run = player + " run --package " + shellQuote(apk) + " --data " + shellQuote((dir / "data").string()) +
                    " --fps 0 --frames 40";
  std::string out = capture(run + " --pointer 30:press:600,340 --pointer 31:release 2>&1", &status);
  EXPECT_EQ(status, 0) << out;
  size_t down = out.find("I ui down 600,340"), click = out.find("I ui click 600,340");
  ASSERT_NE(down, std::string::npos) << out;
  ASSERT_NE(click, std::string::npos) << out;
  EXPECT_LT(down, click);

  out = capture(run + " --pointer 30:tap:1,2 2>&1", &status);
  EXPECT_EQ(status, 2);
  EXPECT_NE(out.find("invalid value for --pointer: '30:tap:1,2'"), std::string::npos) << out;
}

}  // namespace

namespace {

// The rules the reference gives a first game: widgets outside "Canvas" get no pointer events, and a
// text drawn over a button takes its click unless it is the button's child.
TEST(EventerPlayer, ClicksFollowTheRulesOfTheFirstScene) {
  testing_support::TempDir dir;
  testing_support::writeFile(dir / "assets/src/Lua/Main.lua", R"(
local function widget(name, class, x, parent)
  local o = Engine.SceneObject.New(name)
  if parent ~= false then o.parent = parent or Engine.SceneObject.Find("Canvas") end
  local w = o:AddComponent(class)
  w.rect = Engine.Rect.New(x, 100, 100, 50)
  return o, w
end
local function button(name, x, parent)
  local o, w = widget(name, Engine.UI.Image, x, parent)
  Eventer.add(w, 4, function() print("click " .. name) end)
  return o
end
function Main()
  Engine.SceneObject.Find("Canvas/Loading"):SetActive(false)
  button("outside", 0, false)
  button("covered", 200)
  widget("text over covered", Engine.UI.Text, 200)
  local o = button("parent", 400)
  widget("text in parent", Engine.UI.Text, 400, o)
end)");
  const std::string player = shellQuote(testing_support::binaryDir() + "/luahost");
  std::string out;
  int status = -1;
  std::string run = player + " run --dir " + shellQuote(dir.path().string()) + " --data " +
                    shellQuote((dir / "data").string()) + " --fps 0 --frames 12";
  for (int x : {50, 250, 450})
    run += " --pointer " + std::to_string(x / 50) + ":press:" + std::to_string(x) + ",125 --pointer " +
           std::to_string(x / 50 + 1) + ":release";
  out = capture(run + " 2>&1", &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out.find("I click outside"), std::string::npos) << out;
  EXPECT_EQ(out.find("I click covered"), std::string::npos) << out;
  EXPECT_NE(out.find("I click parent"), std::string::npos) << out;
}

}  // namespace
