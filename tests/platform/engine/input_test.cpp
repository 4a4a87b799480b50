/*
 * Drives pointer input, UI events and collider messages one frame at a time and compares what is
 * heard with exact lists. The step parser and the pointer are tested alone first; after that a
 * base fixture owns an engine on a hand-moved clock, and the UI and physics fixtures add scenes
 * whose listeners append strings to a shared record. A test queues input, calls frame() so that
 * the engine acts on it, then calls take(), which returns the record and empties it. An
 * expectation therefore covers the frames since the previous take(), and the order of strings in
 * it matters.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/Collider.h"
#include "platform/engine/ColliderListener.h"
#include "platform/engine/Engine.h"
#include "platform/engine/EventTrigger.h"
#include "platform/engine/Image.h"
#include "platform/engine/Log.h"
#include "platform/engine/PhysicsMessages.h"
#include "platform/engine/Pointer.h"
#include "platform/engine/UiEventSystem.h"
#include "platform/engine/UiHitTester.h"

using namespace engine;

namespace {

TEST(PointerStepTest, ParsesTheCommandLineForm) {
  struct Case {
    const char* text;
    bool ok;
    int64_t frame = 0;
    PointerStep::Action action = PointerStep::Action::Move;
    float x = 0, y = 0;
    bool hasPosition = false;
  };
  using A = PointerStep::Action;
  // Some refused texts look like numbers but have no usable value: nan is not finite, 1e300 is
  // beyond the range of a float, and 99999999999999999999 is beyond int64_t, which ends near
  // 9.2e18.
  const Case cases[] = {
      {"3:press:10,20", true, 3, A::Press, 10, 20, true},
      {"0:move:-1.5,2e2", true, 0, A::Move, -1.5f, 200, true},
      {"12:release", true, 12, A::Release, 0, 0, false},
      {"12:release:4,5", true, 12, A::Release, 4, 5, true},
      {"3:press", false},          // a press needs a position
      {"3:tap:1,2", false},
      {"-1:press:1,2", false},
      {"x:press:1,2", false},
      {":press:1,2", false},
      {"3:press:1", false},
      {"3:press:1,", false},
      {"3:press:1,2,3", false},
      {"3:press:nan,2", false},
      {"3:press:1e300,2", false},
      {"99999999999999999999:press:1,2", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto step = parsePointerStep(c.text);
    // ASSERT ends the test on a mismatch, so the dereferences below are reached only with a step
    // present.
    ASSERT_EQ(step.has_value(), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(step->frame, c.frame);
    EXPECT_EQ(step->action, c.action);
    EXPECT_EQ(step->hasPosition, c.hasPosition);
    EXPECT_EQ(step->position, (Vector2{c.x, c.y}));
  }
}

TEST(PointerTest, AppliesStepsAtTheirFrames) {
  Pointer p;
  // The release of frame 4 is scheduled first, so the expectations hold only if a step waits for
  // its own frame and not for its place in the queue. The two steps of frame 2 do keep their
  // order, which is why that frame ends at (50, 50).
  p.schedule(*parsePointerStep("4:release"));
  p.schedule(*parsePointerStep("2:press:10,10"));
  p.schedule(*parsePointerStep("3:move:15,10"));
  p.schedule(*parsePointerStep("2:press:50,50"));  // a second press while held only moves

  p.advance(1);
  EXPECT_FALSE(p.held());
  p.advance(2);
  EXPECT_TRUE(p.pressedThisFrame());
  EXPECT_TRUE(p.held());
  EXPECT_EQ(p.position(), (Vector2{50, 50}));
  p.advance(3);
  EXPECT_FALSE(p.pressedThisFrame());
  // The move goes from (50, 50) to (15, 10), hence (-35, -40).
  EXPECT_EQ(p.delta(), (Vector2{-35, -40}));
  p.advance(4);
  EXPECT_TRUE(p.releasedThisFrame());
  EXPECT_FALSE(p.held());
  EXPECT_EQ(p.position(), (Vector2{15, 10}));  // a release without position stays put
  p.advance(5);
  EXPECT_FALSE(p.releasedThisFrame());
  EXPECT_EQ(p.pendingSteps(), 0u);

  // Press and release in one frame; a release while up is nothing.
  p.press({1, 1});
  p.release();
  p.release();
  p.advance(6);
  // Both edges are reported for the same advance although held() is already false, so code that
  // polls only held() misses so short a press.
  EXPECT_TRUE(p.pressedThisFrame());
  EXPECT_TRUE(p.releasedThisFrame());
  EXPECT_FALSE(p.held());
}

// An engine whose clock advances one fixed step per frame (after the first).
class InputTest : public ::testing::Test {
 protected:
  // A quarter is exact in binary, so adding it to now_ repeatedly gathers no rounding error and
  // the frame times stay exact multiples of the step.
  static constexpr double Step = 0.25;
  InputTest() : engine_({.dataPath = "/pkg.apk", .persistentDataPath = "/tmp", .fixedStep = Step}) {
    // Installed in the constructor body because now_ is declared after engine_ and has no value
    // yet while engine_ is being constructed.
    engine_.time().setRealtimeSource([this] { return now_; });
  }
  // The clock moves after the frame has run, so the first frame sees time 0 and the second 0.25.
  // Tests that need a fixed step must run a second frame to get one.
  void frame() {
    engine_.runFrame();
    now_ += Step;
  }
  // Press at a point, then release there one frame later.
  void tap(Vector2 at) {
    engine_.pointer().press(at);
    frame();
    engine_.pointer().release();
    frame();
  }

  Engine engine_;
  double now_ = 0;
};

// The position is local to the parent and marks the centre of the rectangle. The Image is returned
// so that a caller can change it further, for instance disable it.
Image& widget(SceneObject& o, Vector3 at, Vector2 size) {
  auto& w = o.addComponent<Image>();
  w.setLocalPosition(at);
  w.setSize(size);
  return w;
}

TEST_F(InputTest, HitTesterFindsWidgetsUnderThePointTopmostFirst) {
  auto& canvas = engine_.createObject("Canvas");
  auto& tester = canvas.addComponent<UiHitTester>();
  auto& panel = canvas.addChild("Panel");
  widget(panel, {100, 100, 0}, {200, 200});
  auto& button = panel.addChild("Button");
  widget(button, {50, 0, 0}, {20, 20});  // centred at (150, 100)
  auto& hidden = panel.addChild("Hidden");
  widget(hidden, {0, 0, 0}, {400, 400});
  // This widget and the disabled one below would cover -100 to 300 on both axes, so each would
  // turn up in all the results if inactive objects or disabled widgets counted.
  hidden.setActive(false);
  auto& off = panel.addChild("Off");
  widget(off, {0, 0, 0}, {400, 400}).setEnabled(false);

  auto hitsAt = [&](Vector2 at) {
    UiEventData data;
    data.position = at;
    std::vector<UiHit> hits;
    tester.raycast(data, hits);
    std::vector<std::string> names;
    for (auto& h : hits) names.push_back(h.object->name());
    return names;
  };
  EXPECT_EQ(hitsAt({150, 100}), (std::vector<std::string>{"Button", "Panel"}));
  EXPECT_EQ(hitsAt({160, 110}), (std::vector<std::string>{"Button", "Panel"}));  // edges count
  // The button spans 140 to 160 on x, so 161 is past its edge but still within the panel, which
  // spans 0 to 200.
  EXPECT_EQ(hitsAt({161, 100}), (std::vector<std::string>{"Panel"}));
  EXPECT_EQ(hitsAt({201, 100}), (std::vector<std::string>{}));
  tester.setEnabled(false);
  EXPECT_EQ(hitsAt({150, 100}), (std::vector<std::string>{}));
}

// A UI scene: a canvas with a panel and a button on it, each carrying an event trigger that records
// every kind it hears.
class UiEventsTest : public InputTest {
 protected:
  // The panel spans -200 to 200 on both axes and the button 80 to 120. The tests choose their
  // points by these ranges: (100, 100) is on both, (0, 0) on the panel only and (1000, 1000) on
  // neither.
  UiEventsTest() {
    auto& canvas = engine_.createObject("Canvas");
    canvas.addComponent<UiHitTester>();
    panel_ = &canvas.addChild("Panel");
    widget(*panel_, {0, 0, 0}, {400, 400});
    button_ = &panel_->addChild("Button");
    widget(*button_, {100, 100, 0}, {40, 40});
    listen(*panel_, "panel");
    listen(*button_, "button");
    engine_.createObject("EventSystem").addComponent<UiEventSystem>();
  }
  // Adds one entry for each kind from 0 up to TRIGGER_KIND_COUNT, each recording "tag:kind", so an
  // unexpected event shows up in a list as surely as a missing one. The lambda copies tag and kind
  // because it runs long after this call has returned.
  void listen(SceneObject& o, const std::string& tag) {
    auto& trigger = o.addComponent<EventTrigger>();
    for (int kind = 0; kind < TRIGGER_KIND_COUNT; ++kind) {
      auto entry = std::make_shared<TriggerEntry>();
      entry->kind = kind;
      entry->callback.addListener([this, tag, kind](const std::shared_ptr<UiEventData>&) {
        heard_.push_back(tag + ":" + std::to_string(kind));
      });
      trigger.triggers.push_back(entry);
    }
  }
  std::vector<std::string> take() { return std::exchange(heard_, {}); }

  SceneObject* panel_;
  SceneObject* button_;
  std::vector<std::string> heard_;
};

TEST_F(UiEventsTest, PressAndReleaseOnAButtonClicks) {
  // Here the pointer is over neither widget, so the enter expected further down belongs to the
  // press.
  engine_.pointer().moveTo({1000, 1000});
  frame();
  EXPECT_EQ(take(), (std::vector<std::string>{}));
  engine_.pointer().press({100, 100});
  frame();
  // enter, down, initialize potential drag
  EXPECT_EQ(take(), (std::vector<std::string>{"button:0", "button:2", "button:12"}));
  engine_.pointer().release();
  frame();
  EXPECT_EQ(take(), (std::vector<std::string>{"button:3", "button:4"}));
  engine_.pointer().moveTo({-100, -100});
  frame();
  // The panel hears its enter only now, though the pointer was inside its area all along: while
  // the button was on top, the events went to the button alone.
  EXPECT_EQ(take(), (std::vector<std::string>{"button:1", "panel:0"}));
  engine_.pointer().moveTo({1000, 1000});
  frame();
  EXPECT_EQ(take(), (std::vector<std::string>{"panel:1"}));
}

TEST_F(UiEventsTest, DragFromTheButtonOntoThePanel) {
  engine_.pointer().press({100, 100});
  frame();
  take();
  engine_.pointer().moveTo({105, 100});  // below the drag threshold
  frame();
  EXPECT_EQ(take(), (std::vector<std::string>{}));
  engine_.pointer().moveTo({0, 0});
  frame();
  // Kinds 1 and 0 follow the pointer from the button to the panel, while 13 and 5 go to the button
  // because the press began there.
  EXPECT_EQ(take(), (std::vector<std::string>{"button:1", "panel:0", "button:13", "button:5"}));
  engine_.pointer().release();
  frame();
  // up on the pressed object, no click (released elsewhere), drop where it lands, end drag
  EXPECT_EQ(take(), (std::vector<std::string>{"button:3", "panel:6", "button:14"}));
}

// The system asks the registered testers, later canvases in the scene first, whatever order they
// were made in; a destroyed canvas no longer answers.
TEST_F(UiEventsTest, LaterCanvasesInTheSceneTakeThePointerFirst) {
  engine_.createObject("Front");  // after Canvas in the scene, its tester made before Canvas's new one
  auto& overlay = engine_.find("Front")->addChild("Overlay");
  overlay.addComponent<UiHitTester>();
  auto& face = overlay.addChild("Face");
  widget(face, {100, 100, 0}, {40, 40});
  listen(face, "overlay");
  auto& back = engine_.createObject("Back");  // last in the scene, but without a tester
  back.addChild("Face");
  widget(*engine_.find("Back/Face"), {100, 100, 0}, {40, 40});
  listen(*engine_.find("Back/Face"), "back");
  auto& canvas = *engine_.find("Canvas");
  // Replacing this tester makes it newer than the one on Overlay, so creation order and scene
  // order now disagree. The frame in between lets the destruction take effect before the new
  // tester is added.
  engine_.destroy(*canvas.getComponent<UiHitTester>());
  frame();
  canvas.addComponent<UiHitTester>();
  engine_.pointer().moveTo({100, 100});
  frame();
  // The Face under Back covers the same point and comes later in the scene, but with no tester
  // above it nothing reports it.
  EXPECT_EQ(take(), (std::vector<std::string>{"overlay:0"}));
  engine_.destroy(*engine_.find("Front"));
  frame();
  engine_.pointer().moveTo({101, 100});
  frame();
  // No take() separates this from the frame that destroyed Front, so the list also shows that the
  // overlay got no further event.
  EXPECT_EQ(take(), (std::vector<std::string>{"button:0"}));
}

TEST_F(UiEventsTest, EntriesRunInOrderAndListenerErrorsAreContained) {
  auto* trigger = button_->getComponent<EventTrigger>();
  // Drops the recording entries of the fixture, leaving only those added here.
  trigger->triggers.clear();
  std::vector<std::string> calls;
  auto add = [&](int kind, std::function<void()> f) {
    auto entry = std::make_shared<TriggerEntry>();
    entry->kind = kind;
    entry->callback.addListener([f](const std::shared_ptr<UiEventData>&) { f(); });
    trigger->triggers.push_back(entry);
  };
  add(2, [&] { calls.push_back("first"); });
  add(3, [&] { calls.push_back("up"); });
  // This listener appends to the list that is being walked. The push can move the vector's
  // storage, so the delivery must not keep an iterator or reference into triggers across a
  // callback.
  add(2, [&] {
    calls.push_back("second");
    add(2, [&] { calls.push_back("added while running"); });
  });
  add(2, [&] { throw std::runtime_error("listener failed"); });
  add(2, [&] { calls.push_back("after the error"); });

  std::vector<std::string> logged;
  int token = Log::subscribe([&](LogLevel level, std::string_view m, std::string_view) {
    if (level == LogLevel::Exception) logged.emplace_back(m);
  });
  engine_.pointer().press({100, 100});
  frame();
  // Comes before the ASSERT below, which can leave the test early; the subscriber writes to logged
  // by reference and must not outlive it.
  Log::unsubscribe(token);
  // The walk's count is taken first; an error ends that delivery only.
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("listener failed"), std::string::npos);
  calls.clear();
  engine_.pointer().release();
  frame();
  // The failure ended only the delivery of the press, so the release still reaches its entry.
  EXPECT_EQ(calls, (std::vector<std::string>{"up"}));
}

TEST_F(UiEventsTest, EventsBubbleToTheNearestTrigger) {
  // The button is still the topmost hit, but with its trigger off the search goes on to its
  // parent. The panel then gets the full sequence, click included, since press and release both
  // resolve to it.
  button_->getComponent<EventTrigger>()->setEnabled(false);
  tap({100, 100});
  EXPECT_EQ(take(), (std::vector<std::string>{"panel:0", "panel:2", "panel:12", "panel:3", "panel:4"}));
}

// Records the collider messages of its object.
class Messages : public Component, public ColliderListener {
 public:
  explicit Messages(std::vector<std::string>& out) : out_(out) {}
  void pointerPressed() override { out_.push_back(name() + ".press"); }
  void pointerHeld() override { out_.push_back(name() + ".hold"); }
  void pointerReleased() override { out_.push_back(name() + ".release"); }
  void collisionEntered(const std::shared_ptr<CollisionRecord>& c) override { note("enter", c); }
  void collisionStayed(const std::shared_ptr<CollisionRecord>& c) override { note("stay", c); }
  void collisionExited(const std::shared_ptr<CollisionRecord>& c) override { note("exit", c); }
  // Replaced by each enter, stay and exit, so a test must read it before running a frame that
  // brings another message.
  std::shared_ptr<CollisionRecord> last;

 private:
  std::string name() const { return sceneObject().name(); }
  void note(const char* what, const std::shared_ptr<CollisionRecord>& c) {
    // The record refers to the other object weakly; once that object is destroyed, lock() gives
    // null and the message is noted as "gone".
    auto other = c->object.lock();
    out_.push_back(name() + "." + what + "(" + (other ? other->name() : "gone") + ")");
    last = c;
  }
  std::vector<std::string>& out_;
};

class PhysicsTest : public InputTest {
 protected:
  // Tests move a body through the centre of its collider while the object itself stays where it
  // is. Messages sits on the same object, because that is where the collider messages arrive.
  Collider& body(const std::string& name, Vector3 center, Vector3 size) {
    auto& o = engine_.createObject(name);
    auto& c = o.addComponent<Collider>();
    c.setCenter(center);
    c.setSize(size);
    o.addComponent<Messages>(heard_);
    return c;
  }
  std::vector<std::string> take() { return std::exchange(heard_, {}); }
  std::vector<std::string> heard_;
};

TEST_F(PhysicsTest, PointerMessagesGoToTheColliderThatTookThePress) {
  // Seen along z, near covers -10 to 10 and far covers -50 to 50. So (5, 5) is over both, (40, 40)
  // over far only and (500, 500) over neither.
  body("far", {0, 0, 10}, {100, 100, 1});
  body("near", {0, 0, 0}, {20, 20, 1});
  frame();
  engine_.pointer().press({5, 5});
  frame();
  EXPECT_EQ(take(), (std::vector<std::string>{"near.press"}));
  engine_.pointer().moveTo({40, 40});  // off the press target, over the far one
  frame();
  frame();
  // One hold for each frame after the press, sent to the collider that took it wherever the
  // pointer now is.
  EXPECT_EQ(take(), (std::vector<std::string>{"near.hold", "near.hold"}));
  engine_.pointer().release();
  frame();
  EXPECT_EQ(take(), (std::vector<std::string>{"near.release"}));
  tap({40, 40});
  EXPECT_EQ(take(), (std::vector<std::string>{"far.press", "far.release"}));
  tap({500, 500});
  EXPECT_EQ(take(), (std::vector<std::string>{}));
}

TEST_F(PhysicsTest, CollisionsEnterStayAndExit) {
  auto& a = body("a", {0, 0, 0}, {2, 2, 2});
  auto& b = body("b", {5, 0, 0}, {2, 2, 2});
  frame();  // no step on the first frame
  frame();
  EXPECT_EQ(take(), (std::vector<std::string>{}));
  // The bodies were apart, a from -1 to 1 and b from 4 to 6 on x. Now b spans 0.5 to 2.5 and
  // overlaps a by 0.5.
  b.setCenter({1.5f, 0, 0});
  frame();
  EXPECT_EQ(take(), (std::vector<std::string>{"a.enter(b)", "b.enter(a)"}));
  auto* messagesA = a.sceneObject().getComponent<Messages>();
  // 0.75 is the middle of the overlap from 0.5 to 1, and also halfway between the two centres.
  EXPECT_EQ(messagesA->last->contactPoint, (Vector3{0.75f, 0, 0}));
  // Seen from a, the other body went from 5 to 1.5 in one step of 0.25 seconds, so the velocity is
  // -3.5 / 0.25 = -14.
  EXPECT_EQ(messagesA->last->relativeVelocity, (Vector3{-3.5f / float(Step), 0, 0}));
  EXPECT_EQ(messagesA->last->collider.lock().get(), &b);
  frame();
  EXPECT_EQ(take(), (std::vector<std::string>{"a.stay(b)", "b.stay(a)"}));
  b.setCenter({10, 0, 0});
  frame();
  EXPECT_EQ(take(), (std::vector<std::string>{"a.exit(b)", "b.exit(a)"}));
  EXPECT_EQ(engine_.physics().contactCount(), 0u);

  // A destroyed side leaves the other one an exit naming nothing.
  b.setCenter({0, 0, 0});
  frame();
  take();
  engine_.destroy(b.sceneObject());
  frame();  // destruction waits for the end of the frame
  take();
  frame();
  // Only a is left to be told; the destroyed side gets no exit of its own.
  EXPECT_EQ(take(), (std::vector<std::string>{"a.exit(gone)"}));
}

// The fixed step looks for colliders only while one exists or a contact is left to end; one made
// after idle steps still meets its neighbour at once.
TEST_F(PhysicsTest, StepsWalkTheSceneOnlyWhileAColliderOrContactIsLeft) {
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(engine_.physics().sceneWalks(), 0u);
  auto& a = body("a", {0, 0, 0}, {2, 2, 2});
  auto& b = body("b", {1, 0, 0}, {2, 2, 2});
  frame();
  EXPECT_EQ(take(), (std::vector<std::string>{"a.enter(b)", "b.enter(a)"}));
  engine_.destroy(a.sceneObject());
  engine_.destroy(b.sceneObject());
  frame();
  frame();  // the contact of the two destroyed ones is ended
  EXPECT_EQ(engine_.physics().contactCount(), 0u);
  const size_t walks = engine_.physics().sceneWalks();
  // Without this check the comparison at the end would also pass with a counter that never moves.
  EXPECT_GT(walks, 0u);
  frame();
  frame();
  EXPECT_EQ(engine_.physics().sceneWalks(), walks);
}

}  // namespace
