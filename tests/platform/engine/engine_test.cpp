#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

using namespace engine;

namespace {

// Records every life-cycle call it receives, tagged with its name.
class Recorder : public Component {
 public:
  Recorder(std::vector<std::string>& out, std::string tag) : out_(out), tag_(std::move(tag)) {}
  void awake() override { out_.push_back(tag_ + ".awake"); }
  void onEnable() override { out_.push_back(tag_ + ".enable"); }
  void start() override { out_.push_back(tag_ + ".start"); }
  void update() override { out_.push_back(tag_ + ".update"); }
  void lateUpdate() override { out_.push_back(tag_ + ".late"); }
  void fixedUpdate() override { out_.push_back(tag_ + ".fixed"); }
  void onDisable() override { out_.push_back(tag_ + ".disable"); }
  void onApplicationQuit() override { out_.push_back(tag_ + ".quit"); }
  void onDestroy() override { out_.push_back(tag_ + ".destroy"); }

 private:
  std::vector<std::string>& out_;
  std::string tag_;
};

struct ManualClock {
  double now = 0;
  void install(Engine& e) {
    e.time().setRealtimeSource([this] { return now; });
  }
};

}  // namespace

TEST(Engine, FindsObjectsByPath) {
  Engine e({});
  auto& canvas = e.createObject("Canvas");
  auto& text = canvas.addChild("Loading").addChild("Bg").addChild("Text");
  EXPECT_EQ(e.find("Canvas/Loading/Bg/Text"), &text);
  EXPECT_EQ(e.find("Canvas"), &canvas);
  EXPECT_EQ(e.find("Canvas/Loading/Nope"), nullptr);
  EXPECT_EQ(e.find("Other/Loading"), nullptr);
}

TEST(Engine, RunsTheLifeCycleInOrder) {
  std::vector<std::string> calls;
  {
    Engine e({});
    ManualClock clock;
    clock.install(e);
    auto& obj = e.createObject("A");
    auto& rec = obj.addComponent<Recorder>(calls, "a");
    EXPECT_EQ(calls, (std::vector<std::string>{"a.awake", "a.enable"}));
    calls.clear();
    e.runFrame();  // first frame: no time has passed, so no fixed step
    EXPECT_EQ(calls, (std::vector<std::string>{"a.start", "a.update", "a.late"}));
    calls.clear();
    clock.now = 0.05;  // two and a half fixed steps of 0.02
    e.runFrame();
    EXPECT_EQ(calls, (std::vector<std::string>{"a.fixed", "a.fixed", "a.update", "a.late"}));
    calls.clear();
    rec.setEnabled(false);
    obj.setActive(false);
    rec.setEnabled(true);  // object inactive: no onEnable yet
    EXPECT_EQ(calls, (std::vector<std::string>{"a.disable"}));
    obj.setActive(true);
    EXPECT_EQ(calls, (std::vector<std::string>{"a.disable", "a.enable"}));
    calls.clear();
    e.shutdown();
    EXPECT_EQ(calls, (std::vector<std::string>{"a.quit", "a.disable", "a.destroy"}));
  }
}

TEST(Engine, DefersDestructionToTheEndOfTheFrame) {
  std::vector<std::string> calls;
  Engine e({});
  auto& obj = e.createObject("A");
  obj.addChild("B").addComponent<Recorder>(calls, "b");
  e.runFrame();
  calls.clear();
  e.destroy(obj);
  EXPECT_NE(e.find("A/B"), nullptr);
  e.runFrame();
  EXPECT_EQ(calls, (std::vector<std::string>{"b.update", "b.late", "b.disable", "b.destroy"}));
  EXPECT_EQ(e.find("A/B"), nullptr);
  EXPECT_TRUE(e.roots().empty());

  // Of many siblings destroyed at once, the others stay in their order.
  auto& parent = e.createObject("P");
  for (int i = 0; i < 6; ++i) {
    e.createObject("r" + std::to_string(i));
    parent.addChild("c" + std::to_string(i));
  }
  for (int i = 0; i < 6; i += 2) {
    e.destroy(*e.find("r" + std::to_string(i)));
    e.destroy(*e.find("P/c" + std::to_string(i)));
  }
  e.runFrame();
  std::string left;
  for (auto& o : e.roots()) left += o->name() + " ";
  for (auto& o : parent.children()) left += o->name() + " ";
  EXPECT_EQ(left, "P r1 r3 r5 c1 c3 c5 ");
}

namespace {
Task steps(std::vector<std::string>& out, Engine& e, bool& flag) {
  out.push_back("begin@" + std::to_string(e.time().frameCount()));
  co_await NextFrame{};
  out.push_back("next@" + std::to_string(e.time().frameCount()));
  co_await WaitUntil{[&flag] { return flag; }};
  out.push_back("flag@" + std::to_string(e.time().frameCount()));
  co_await WaitForEndOfFrame{};
  out.push_back("eof@" + std::to_string(e.time().frameCount()));
}

Task throws() {
  co_await NextFrame{};
  throw std::runtime_error("task failed here");
}
}  // namespace

TEST(Engine, StepsTasksThroughTheirWaits) {
  std::vector<std::string> calls;
  std::vector<std::string> out;
  bool flag = false;
  Engine e({});
  auto& rec = e.createObject("A").addComponent<Recorder>(calls, "a");
  rec.startTask(steps(out, e, flag));
  EXPECT_EQ(out, (std::vector<std::string>{"begin@0"}));  // ran at once until its first wait
  e.runFrame();
  e.runFrame();
  EXPECT_EQ(out, (std::vector<std::string>{"begin@0", "next@1"}));
  flag = true;
  e.runFrame();
  EXPECT_EQ(out, (std::vector<std::string>{"begin@0", "next@1", "flag@3", "eof@3"}));
  EXPECT_EQ(e.runningTasks(), 0u);
}

TEST(Engine, EndsTasksWithTheirComponentAndLogsEscapedErrors) {
  std::vector<std::string> calls, out, logged;
  bool flag = false;
  int token = Log::subscribe([&](LogLevel level, std::string_view m, std::string_view) {
    if (level == LogLevel::Exception) logged.emplace_back(m);
  });
  Engine e({});
  auto& obj = e.createObject("A");
  auto& rec = obj.addComponent<Recorder>(calls, "a");
  rec.startTask(steps(out, e, flag));
  rec.startTask(throws());
  e.runFrame();
  EXPECT_EQ(logged, (std::vector<std::string>{"task failed here"}));
  e.destroy(rec);
  e.runFrame();
  flag = true;
  e.runFrame();
  EXPECT_EQ(out.size(), 2u);  // begin and next; never resumed after its component went
  EXPECT_EQ(e.runningTasks(), 0u);
  Log::unsubscribe(token);
}

TEST(Engine, RunsGarbageCollectors) {
  Engine e({});
  int runs = 0;
  int token = e.addGarbageCollector([&] { ++runs; });
  e.collectGarbage();
  e.removeGarbageCollector(token);
  e.collectGarbage();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(e.garbageCollections(), 2);
  EXPECT_EQ(Engine::current(), &e);
}

namespace {
class UpdateOnly : public Component {
 public:
  void update() override {}
};
class InheritsUpdateOnly : public UpdateOnly {};
class GuiOnly : public Component {
  void onGUI() override {}  // private: still an override
};
class Inert : public Component {};
}  // namespace

TEST(Engine, PassesAreTheRoutinesAClassOverridesAnywhereBelowComponent) {
  constexpr auto bit = [](Component::Pass p) { return static_cast<uint8_t>(1 << p); };
  EXPECT_EQ(Component::passesOf<Inert>(), 0);
  EXPECT_EQ(Component::passesOf<UpdateOnly>(), bit(Component::UpdatePass));
  EXPECT_EQ(Component::passesOf<InheritsUpdateOnly>(), bit(Component::UpdatePass));
  EXPECT_EQ(Component::passesOf<GuiOnly>(), bit(Component::GuiPass));
  EXPECT_EQ(Component::passesOf<Recorder>(),
            bit(Component::FixedUpdatePass) | bit(Component::UpdatePass) | bit(Component::LateUpdatePass));
}

namespace {
// A recorder that runs a hook of the test in its update.
class Hooked : public Recorder {
 public:
  Hooked(std::vector<std::string>& out, std::string tag, std::function<void()> hook)
      : Recorder(out, std::move(tag)), hook_(std::move(hook)) {}
  void update() override {
    Recorder::update();
    if (hook_) std::exchange(hook_, nullptr)();
  }

 private:
  std::function<void()> hook_;
};
}  // namespace

// The passes of a frame work on the scene as it stood when the frame began: what is added or
// activated during the frame joins on the next one; what is deactivated or disabled drops out at once.
TEST(Engine, ChangesDuringAFrameReachThePassesAsTheyDidWhenEveryFrameWalkedTheScene) {
  std::vector<std::string> calls;
  Engine e({});
  ManualClock clock;  // no fixed steps
  clock.install(e);
  auto& asleep = e.createObject("asleep");
  asleep.addComponent<Recorder>(calls, "s");
  asleep.setActive(false);
  auto& later = e.createObject("later");
  Recorder& dropped = later.addComponent<Recorder>(calls, "d");
  auto& leaving = e.createObject("leaving");
  leaving.addComponent<Recorder>(calls, "l");
  e.createObject("first").addComponent<Hooked>(calls, "h", [&] {
    e.createObject("new").addComponent<Recorder>(calls, "n");
    asleep.setActive(true);
    leaving.setActive(false);
    dropped.setEnabled(false);
  });
  // The hook runs in the first frame, after the others started.
  e.runFrame();
  EXPECT_EQ(calls, (std::vector<std::string>{"s.awake", "s.enable", "s.disable", "d.awake", "d.enable", "l.awake",
                                             "l.enable", "h.awake", "h.enable", "d.start", "l.start", "h.start",
                                             "d.update", "l.update", "h.update", "n.awake", "n.enable", "s.enable",
                                             "l.disable", "d.disable", "h.late"}));
  calls.clear();
  e.runFrame();
  EXPECT_EQ(calls, (std::vector<std::string>{"s.start", "n.start", "s.update", "h.update", "n.update", "s.late",
                                             "h.late", "n.late"}));
}

namespace {
// A recorder that says from outside which passes it has work in.
class Worker : public Recorder {
 public:
  using Recorder::Recorder;
  void setWork(Pass pass, bool has) { setWorkIn(pass, has); }
};
}  // namespace

// A component is visited only in the passes it has work in. Work gained during a frame counts for
// the passes still to come, also later in the running pass; work lost counts at once.
TEST(Engine, WorkChangedDuringAFrameReachesThePassesStillToCome) {
  std::vector<std::string> calls;
  Engine e({});
  ManualClock clock;  // no fixed steps
  clock.install(e);
  Worker& before = e.createObject("before").addComponent<Worker>(calls, "b");
  Worker* after = nullptr;
  Worker* losing = nullptr;
  e.createObject("changer").addComponent<Hooked>(calls, "h", [&] {
    before.setWork(Component::UpdatePass, true);
    before.setWork(Component::LateUpdatePass, true);
    after->setWork(Component::UpdatePass, true);
    losing->setWork(Component::UpdatePass, false);
    losing->setWork(Component::LateUpdatePass, false);
  });
  after = &e.createObject("after").addComponent<Worker>(calls, "a");
  losing = &e.createObject("losing").addComponent<Worker>(calls, "l");
  before.setWork(Component::UpdatePass, false);
  before.setWork(Component::LateUpdatePass, false);
  after->setWork(Component::UpdatePass, false);
  calls.clear();

  e.runFrame();
  EXPECT_EQ(calls, (std::vector<std::string>{"b.start", "h.start", "a.start", "l.start", "h.update", "a.update",
                                             "b.late", "h.late", "a.late"}));
  calls.clear();
  e.runFrame();
  EXPECT_EQ(calls, (std::vector<std::string>{"b.update", "h.update", "a.update", "b.late", "h.late", "a.late"}));
  calls.clear();
  after->setWork(Component::LateUpdatePass, false);  // between frames, the scene unchanged
  e.runFrame();
  EXPECT_EQ(calls, (std::vector<std::string>{"b.update", "h.update", "a.update", "b.late", "h.late"}));
}

// The rest of a pass after a work change walks the scene list, which a shutdown empties.
TEST(Engine, ShutdownByARoutineThatChangedWorkEndsThePass) {
  std::vector<std::string> calls;
  Engine e({});
  Worker* next = nullptr;
  e.createObject("quitter").addComponent<Hooked>(calls, "q", [&] {
    next->setWork(Component::LateUpdatePass, false);
    e.shutdown();
  });
  next = &e.createObject("next").addComponent<Worker>(calls, "n");
  calls.clear();
  e.runFrame();
  EXPECT_EQ(calls, (std::vector<std::string>{"q.start", "n.start", "q.update", "q.quit", "n.quit", "q.disable",
                                             "q.destroy", "n.disable", "n.destroy"}));
  EXPECT_TRUE(e.roots().empty());
}

namespace {
// Notes in its onEnable whether another object is active at that moment.
class Watcher : public Component {
 public:
  Watcher(std::vector<std::string>& out, const SceneObject& watched) : out_(out), watched_(watched) {}
  void onEnable() override { out_.push_back(watched_.activeInHierarchy() ? "sees active" : "sees inactive"); }

 private:
  std::vector<std::string>& out_;
  const SceneObject& watched_;
};
}  // namespace

TEST(Engine, AnObjectIsActiveOnlyWithEveryAncestorAndTheEnableCallsSeeTheWholeNewState) {
  std::vector<std::string> calls;
  Engine e({});
  auto& root = e.createObject("root");
  auto& mid = root.addChild("mid");
  root.setActive(false);
  auto& leaf = mid.addChild("leaf");  // made below an inactive ancestor
  Recorder& r = leaf.addComponent<Recorder>(calls, "leaf");
  root.addComponent<Watcher>(calls, leaf);
  e.runFrame();
  EXPECT_EQ(calls, (std::vector<std::string>{"leaf.awake"}));
  EXPECT_FALSE(leaf.activeInHierarchy());
  EXPECT_FALSE(r.isActiveAndEnabled());

  mid.setActive(false);
  root.setActive(true);  // mid still holds leaf back
  EXPECT_EQ(calls, (std::vector<std::string>{"leaf.awake", "sees inactive"}));
  EXPECT_FALSE(leaf.activeInHierarchy());
  mid.setActive(true);
  root.setActive(false);
  calls.clear();
  root.setActive(true);  // the root's component comes first and already sees the leaf active
  EXPECT_EQ(calls, (std::vector<std::string>{"sees active", "leaf.enable"}));
  EXPECT_TRUE(r.isActiveAndEnabled());
  e.runFrame();
  EXPECT_EQ(calls, (std::vector<std::string>{"sees active", "leaf.enable", "leaf.start", "leaf.update", "leaf.late"}));
}

// Scene objects are counted without atomics: checked builds stop at one made or freed off the engine's
// thread, before its plain counts can race with the main thread's.
TEST(EngineDeathTest, ASceneObjectMadeOffTheEnginesThreadStopsCheckedBuilds) {
#ifndef LUAHOST_CHECKS
  GTEST_SKIP() << "only checked builds look at the thread";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        Engine e(EngineSettings{});
        std::thread([&] { e.createObject("off"); }).join();
      },
      "off the engine's thread");
}
