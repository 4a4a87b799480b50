#include "platform/engine/Engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <exception>

#include "platform/engine/Assets.h"
#include "platform/engine/HostError.h"
#include "platform/engine/FrameOutput.h"
#include "platform/engine/Graphic.h"
#include "platform/engine/Gui.h"
#include "platform/engine/Keyboard.h"
#include "platform/engine/Log.h"
#include "platform/engine/Trace.h"
#include "platform/engine/PhysicsMessages.h"
#include "platform/engine/PollingWorker.h"
#include "platform/engine/Pointer.h"
#include "platform/engine/UrlLoader.h"

namespace engine {
namespace {
Engine* currentEngine = nullptr;
// A long stall (a debugger, a slow disk) must not turn into a burst of fixed steps.
constexpr double MAXIMUM_DELTA_TIME = 1.0 / 3.0;

// Speed: a pass fetches the heads of the next components while one runs, so a large scene does not
// wait on memory (about 10% of a frame of 1,000 behaviours in bench/behaviour_bench).
constexpr size_t PREFETCH_AHEAD = 4;
void prefetchHead(const Component* c) {
  const char* head = reinterpret_cast<const char*>(c);
  __builtin_prefetch(head);
  __builtin_prefetch(head + 64);
}

}  // namespace

Engine::Engine(EngineSettings settings)
    : settings_(std::move(settings)),
      urlLoader_(std::make_unique<UrlLoader>()),
      assets_(std::make_unique<Assets>()),
      pointer_(std::make_unique<Pointer>()),
      keyboard_(std::make_unique<Keyboard>()),
      physics_(std::make_unique<PhysicsMessages>()),
      nullGui_(std::make_unique<Gui>()),
      gui_(nullGui_.get()) {
  time_.setFixedDeltaTime(settings_.fixedStep);
  currentEngine = this;
  SceneThread::claim();
}

Engine::~Engine() {
  shutdown();
  if (currentEngine == this) {
    currentEngine = nullptr;
    SceneThread::release();
  }
}

Engine* Engine::current() { return currentEngine; }

Engine& Engine::running() {
  if (!currentEngine) throw HostError("no engine is running");
  return *currentEngine;
}

SceneObject& Engine::createObject(std::string name) {
  auto object = makeScenePtr<SceneObject>(*this, std::move(name), nullptr);
  SceneObject& made = *object;
  roots_.push_back(std::move(object));
  sceneChanged();
  return made;
}

// Splits off the first path segment: "a/b/c" looks for a root "a" and asks it for "b/c". Several
// roots may share a name, so a root without a match does not end the search.
SceneObject* Engine::find(std::string_view path) const {
  size_t slash = path.find('/');
  std::string_view head = path.substr(0, slash);
  std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  for (auto& root : roots_) {
    if (root->destroyed() || root->name() != head) continue;
    if (SceneObject* hit = root->findChild(rest)) return hit;
  }
  return nullptr;
}

// A second request for an object is skipped by the pass, which began its destruction.
void Engine::destroy(SceneObject& object) {
  if (object.destroying_ || shutDown_) return;
  pendingObjects_.push_back(&object);
}

void Engine::destroyLive(SceneObject& object) {
  if (!shutDown_) pendingObjects_.push_back(&object);
}

void Engine::destroy(Component& component) {
  if (component.destroyed_ || component.destroyRequested_ || shutDown_) return;
  component.destroyRequested_ = true;
  pendingComponents_.push_back(&component);
}

// Walks the tree depth first with a stack of its own, parents before children. Pushing in reverse
// makes the first sibling come off first: roots A (with children A1, A2) and B give A, A1, A2, B.
// An inactive object drops its whole subtree, but disabled components stay in the list, since
// visit() tests them at the time of the call.
void Engine::collectComponents(std::vector<Component*>& out) {
  out.clear();
  std::vector<SceneObject*>& stack = collectStack_;
  stack.clear();
  for (auto it = roots_.rbegin(); it != roots_.rend(); ++it) stack.push_back(it->get());
  while (!stack.empty()) {
    SceneObject* o = stack.back();
    stack.pop_back();
    if (o->destroyed() || !o->activeSelf()) continue;
    for (auto& c : o->components_) out.push_back(c.get());
    for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it) stack.push_back(it->get());
  }
}

void Engine::rebuildPassLists() {
  sceneChanged_ = false;
  collectComponents(sceneComponents_);
  unstarted_.clear();
  for (size_t i = 0; i < sceneComponents_.size(); ++i) {
    Component* c = sceneComponents_[i];
    // visit() uses this position to carry on in the scene list when it leaves a pass list.
    c->sceneIndex_ = static_cast<uint32_t>(i);
    if (!c->started_) unstarted_.push_back(c);
  }
  filterPassLists();
}

void Engine::filterPassLists() {
  workChanged_ = false;
  for (auto& list : passLists_) list.clear();
  for (auto& runs : batchRuns_) runs.clear();
  for (auto& slots : batchSlots_) slots.clear();
  for (Component* c : sceneComponents_) {
    uint32_t slot = 0;
    PassBatch* batch = nullptr;
    bool asked = false;
    for (int pass = 0; pass < Component::PassCount; ++pass) {
      if (!c->visitedIn(Component::Pass(pass))) continue;
      // The GUI pass calls every component, started or not: it is never batched.
      if (!asked && pass != Component::GuiPass) {
        batch = c->passBatch(slot);
        asked = true;
      }
      std::vector<Component*>& list = passLists_[pass];
      std::vector<BatchRun>& runs = batchRuns_[pass];
      const auto at = static_cast<uint32_t>(list.size());
      list.push_back(c);
      batchSlots_[pass].push_back(batch ? slot : 0);
      if (!batch || pass == Component::GuiPass) continue;
      if (!runs.empty() && runs.back().batch == batch && runs.back().first + runs.back().count == at) ++runs.back().count;
      else runs.push_back({at, 1, batch});
    }
  }
}

// By index: a routine may shut the engine down, which empties the lists.
template <class F>
void Engine::visit(const std::vector<Component*>& list, F&& f) {
  for (size_t i = 0; i < list.size(); ++i) {
    Component& c = *list[i];
    if (c.isActiveAndEnabled()) f(c);
  }
}

// Once a routine changed some component's work, the pass list may miss one still to come in this
// pass: the rest of the pass walks the scene list, in the same order.
template <class F>
void Engine::visit(Component::Pass pass, F&& f) {
  if (workChanged_) filterPassLists();
  const std::vector<Component*>& list = passLists_[pass];
  const std::vector<BatchRun>& runs = batchRuns_[pass];
  size_t nextRun = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    size_t at;  // the scene index of the last component gone through
    if (nextRun < runs.size() && runs[nextRun].first == i) {
      const BatchRun run = runs[nextRun++];
      const size_t done = runBatch(pass, run);
      if (shutDown_ || done == 0) return;
      i = run.first + done - 1;
      at = list[i]->sceneIndex_;
    } else {
      if (i + PREFETCH_AHEAD < list.size()) prefetchHead(list[i + PREFETCH_AHEAD]);
      Component& c = *list[i];
      if (!c.isActiveAndEnabled()) continue;
      at = c.sceneIndex_;  // read first: a shutdown in the routine frees c
      f(c);
    }
    if (workChanged_) [[unlikely]]
      return visitRest(pass, at, f);
  }
}

template <class F>
void Engine::visitRest(Component::Pass pass, size_t afterSceneIndex, F& f) {
  for (size_t j = afterSceneIndex + 1; j < sceneComponents_.size(); ++j) {
    Component& rest = *sceneComponents_[j];
    if (rest.visitedIn(pass) && rest.isActiveAndEnabled()) f(rest);
  }
}

// A run of batched components; the batch gives back control when something changed, and is asked
// to go on unless the frame must take over. Returns how many of the run it went through.
size_t Engine::runBatch(Component::Pass pass, const BatchRun& run) {
  size_t done = 0;
  do {
    done = run.batch->run(pass, batchSlots_[pass].data() + run.first, run.count, done);
  } while (done < run.count && !workChanged_ && !shutDown_);
  return done;
}

void Engine::runFrame() {
  if (shutDown_) return;
  static const trace::Name FRAME = trace::name("frame");
  trace::Span span(FRAME);
  const auto began = std::chrono::steady_clock::now();
  double now, delta;
  if (time_.fixedClock()) {  // exactly one step, however long the frame took
    now = static_cast<double>(time_.frameCount_) * time_.fixedStep_;
    delta = time_.frameCount_ == 0 ? 0.0 : time_.fixedStep_;
  } else {
    now = time_.realtimeSinceStartup();
    delta = time_.frameCount_ == 0 ? 0.0 : std::min(now - time_.lastFrameReal_, MAXIMUM_DELTA_TIME);
  }
  time_.lastFrameReal_ = now;
  time_.deltaTime_ = std::max(delta, 0.0);
  time_.time_ += time_.deltaTime_;
  ++time_.frameCount_;

  urlLoader_->poll(time_.frameCount_);
  pointer_->advance(time_.frameCount_);
  keyboard_->advance(time_.frameCount_);
  runFrameStartCalls();

  if (sceneChanged_) rebuildPassLists();
  visit(unstarted_, [](Component& c) {
    if (!c.started_) {
      c.started_ = true;
      c.start();
    }
  });
  std::erase_if(unstarted_, [](Component* c) { return c->started_; });
  time_.fixedAccumulator_ += time_.deltaTime_;
  while (time_.fixedDeltaTime_ > 0 && time_.fixedAccumulator_ >= time_.fixedDeltaTime_) {
    time_.fixedAccumulator_ -= time_.fixedDeltaTime_;
    visit(Component::FixedUpdatePass, [](Component& c) {
      if (c.started_) c.fixedUpdate();
    });
    physics_->step(*this, time_.fixedDeltaTime_);
  }
  physics_->sendPointerMessages(*this, *pointer_);
  visit(Component::UpdatePass, [](Component& c) {
    if (c.started_) c.update();
  });
  stepTasks(false);
  visit(Component::LateUpdatePass, [](Component& c) {
    if (c.started_) c.lateUpdate();
  });
  if (!graphics_.empty()) updateCanvases();
  if (output_) output_->beginFrame(*this, !passLists_[Component::GuiPass].empty());
  visit(Component::GuiPass, [](Component& c) { c.onGUI(); });
  if (output_) output_->endFrame(*this);
  stepTasks(true);
  flushDestroyed();
  errorNotice_.endFrame();
  Log::flushRepeats();
  frameTimes_.add(std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - began).count());
}

void Engine::forgetBatch(PassBatch& batch) {
  for (auto& runs : batchRuns_) std::erase_if(runs, [&](const BatchRun& r) { return r.batch == &batch; });
}

void Engine::callAtFrameStart(int64_t frame, std::function<void()> call) {
  frameStartCalls_.emplace(frame, std::move(call));
}

void Engine::runFrameStartCalls() {
  while (!frameStartCalls_.empty() && frameStartCalls_.begin()->first <= time_.frameCount_) {
    auto call = std::move(frameStartCalls_.begin()->second);
    frameStartCalls_.erase(frameStartCalls_.begin());
    try {
      call();
    } catch (const std::exception& e) {
      Log::write(LogLevel::Exception, e.what());
    }
  }
}

// The first stretch runs before the entry joins tasks_, so a task that finishes without waiting is
// never stored.
void Engine::startTask(Component& owner, Task task) {
  if (!task.valid() || shutDown_) return;
  TaskEntry entry{owner.weak_from_this(), std::move(task), time_.frameCount_};
  resumeTask(entry);
  if (!entry.task.done()) tasks_.push_back(std::move(entry));
}

// A task that throws is logged and replaced by an empty one, so the failure ends that task and not
// the frame.
void Engine::resumeTask(TaskEntry& entry) {
  try {
    entry.task.resume();
  } catch (const std::exception& e) {
    Log::write(LogLevel::Exception, e.what());
    entry.task = Task();
  }
  entry.suspendedAt = time_.frameCount_;
}

void Engine::stepTasks(bool endOfFrame) {
  std::vector<TaskEntry> current;
  // A resumed task may start others, which are appended to tasks_; stepping a separate list keeps
  // that from moving the entries under the loop.
  current.swap(tasks_);
  for (auto& entry : current) {
    auto owner = entry.owner.lock();
    if (!owner || owner->destroyed()) {
      entry.task = Task();  // a task ends with its component
      continue;
    }
    // The frame test keeps a task from running twice in a frame: one suspended in frame 10 resumes
    // in frame 11 at the earliest. Waits for the end of the frame skip this test and can resume in
    // the frame they began.
    bool due = endOfFrame ? entry.task.waitsForEndOfFrame()
                          : !entry.task.waitsForEndOfFrame() && entry.suspendedAt < time_.frameCount_ &&
                                entry.task.readyToResume();
    if (due) resumeTask(entry);
  }
  std::vector<TaskEntry> kept;
  for (auto& entry : current)
    if (!entry.task.done()) kept.push_back(std::move(entry));
  for (auto& entry : tasks_) kept.push_back(std::move(entry));  // started while stepping
  tasks_.swap(kept);
}

// A component's last moments: it leaves the passes and its handle goes, so that scripts holding it see
// it destroyed from here on.
void Engine::endComponent(Component& c) {
  if (c.enabledCalled_) {
    c.enabledCalled_ = false;
    c.onDisable();
  }
  c.destroyed_ = true;
  c.handle_.release();
  c.onDestroy();
}

void Engine::destroyComponentNow(Component& c) {
  if (c.destroyed_) return;
  endComponent(c);
  SceneObject& object = *c.object_;
  if (!object.componentSweepPending_) {
    object.componentSweepPending_ = true;
    sweepComponents_.push_back(object.weak_from_this());
  }
  sceneChanged();
}

// Children first, then the object's components, each in its list's order as it was when the object's
// destruction began. Nothing is freed here: the sweep does it once every callback has run.
void Engine::destroyNow(SceneObject& object) {
  if (object.destroying_) return;
  object.destroying_ = true;
  const size_t base = destroyStack_.size();
  for (auto& child : object.children_) destroyStack_.push_back(child.get());
  const size_t end = destroyStack_.size();
  for (size_t i = base; i < end; ++i) destroyNow(*destroyStack_[i]);
  destroyStack_.resize(base);
  // A callback may add components (they follow the object, unserved, as ever) but removes none.
  for (size_t i = 0, n = object.components_.size(); i < n; ++i) {
    Component& c = *object.components_[i];
    if (!c.destroyed_) endComponent(c);
  }
  object.destroyed_ = true;
  object.handle_.release();
  if (SceneObject* parent = object.parent_) {
    if (!parent->sweepPending_) {
      parent->sweepPending_ = true;
      sweepParents_.push_back(parent->weak_from_this());
    }
  } else {
    sweepRoots_ = true;
  }
  sceneChanged();
}

// Components first, while every object is still there; then the objects, which frees them with their
// components (a parent's list may be freed before its own sweep: the weak entry then finds nothing).
void Engine::dropDestroyed() {
  for (auto& weak : std::exchange(sweepComponents_, {}))
    if (auto object = weak.lock()) {
      object->componentSweepPending_ = false;
      std::erase_if(object->components_, [](const ScenePtr<Component>& c) { return c->destroyed_; });
    }
  auto gone = [](const ScenePtr<SceneObject>& o) { return o->destroyed_; };
  for (auto& weak : std::exchange(sweepParents_, {}))
    if (auto parent = weak.lock()) {
      parent->sweepPending_ = false;
      std::erase_if(parent->children_, gone);
    }
  if (std::exchange(sweepRoots_, false)) std::erase_if(roots_, gone);
}

// In rounds: the components asked for, then the objects; what their callbacks ask for is the next
// round's.
void Engine::flushDestroyed() {
  while (!pendingComponents_.empty() || !pendingObjects_.empty()) {
    std::swap(destroyingComponents_, pendingComponents_);
    for (Component* c : destroyingComponents_) destroyComponentNow(*c);
    destroyingComponents_.clear();
    std::swap(destroyingObjects_, pendingObjects_);
    for (SceneObject* o : destroyingObjects_) destroyNow(*o);
    destroyingObjects_.clear();
  }
  dropDestroyed();
}

void Engine::shutdown() {
  if (shutDown_) return;
  collectComponents(sceneComponents_);
  visit(sceneComponents_, [](Component& c) { c.onApplicationQuit(); });
  shutDown_ = true;
  sceneComponents_.clear();
  unstarted_.clear();
  for (auto& list : passLists_) list.clear();
  pendingComponents_.clear();
  pendingObjects_.clear();
  for (size_t i = 0; i < roots_.size(); ++i) destroyNow(*roots_[i]);
  dropDestroyed();
  tasks_.clear();
  // The workers touch class-wide buffers that the process destroys on its way out.
  if (!PollingWorkers::stopAll(std::chrono::milliseconds(WORKER_STOP_MS)))
    Log::error("[Engine] " + std::to_string(PollingWorkers::running()) + " worker(s) still busy " +
               std::to_string(WORKER_STOP_MS) + " ms after quit");
}

void Engine::exitNow(int status) {
  if (exitHandler_) exitHandler_(status);
  std::exit(status);
}

// Null brings back the do-nothing GUI, so gui() has an object to return.
void Engine::setGui(Gui* gui) { gui_ = gui ? gui : nullGui_.get(); }

// Adding a graphic twice keeps one entry. The list does not own its graphics, so each must be
// removed before it is freed.
void Engine::addGraphic(Graphic& graphic) {
  if (std::find(graphics_.begin(), graphics_.end(), &graphic) == graphics_.end()) graphics_.push_back(&graphic);
}

void Engine::removeGraphic(Graphic& graphic) { std::erase(graphics_, &graphic); }

// A graphic wholly off the screen is culled; coming back into view asks for a rebuild.
void Engine::updateCanvases() {
  const float w = static_cast<float>(settings_.screenWidth), h = static_cast<float>(settings_.screenHeight);
  for (size_t i = 0; i < graphics_.size(); ++i) {
    Graphic& g = *graphics_[i];
    Rect r = g.screenRect();
    // Touching the edge counts as off: on a screen 1280 wide, x = 1280 is off and 1279 is not. The
    // size is taken without its sign.
    bool off = r.x + std::abs(r.width) <= 0 || r.y + std::abs(r.height) <= 0 || r.x >= w || r.y >= h;
    CanvasRenderer& cr = g.canvasRenderer();
    // cull() still holds the previous answer here, so this has to precede setCull().
    if (cr.cull() && !off) g.dirty_ = true;
    cr.setCull(off);
    if (!g.dirty_) continue;
    // Cleared before the rebuild, so a change that marks the graphic during it survives to the
    // next frame.
    g.dirty_ = false;
    for (int phase = 0; phase <= static_cast<int>(CanvasUpdate::LatePreRender); ++phase) g.rebuild(CanvasUpdate(phase));
  }
}

int Engine::addGarbageCollector(std::function<void()> collector) {
  int token = nextCollector_++;
  collectors_.emplace_back(token, std::move(collector));
  return token;
}

void Engine::removeGarbageCollector(int token) {
  std::erase_if(collectors_, [token](auto& entry) { return entry.first == token; });
}

void Engine::collectGarbage() {
  static const trace::Name COLLECT = trace::name("collect garbage");
  trace::Span span(COLLECT);
  ++garbageCollections_;
  for (auto& entry : std::vector(collectors_)) entry.second();
}

}  // namespace engine
