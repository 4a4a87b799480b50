// The engine context: the scene, the clock, the frame loop, frame-stepped tasks, the URL loader,
// pointer input and collider messages, application paths and device settings.
// One engine runs at a time; Engine::current() reaches it for the class-wide state of the host,
// everything else should be handed the engine it works with. Main thread only.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/DeviceInfo.h"
#include "platform/engine/ErrorNotice.h"
#include "platform/engine/FrameTimes.h"
#include "platform/engine/PassBatch.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Task.h"
#include "platform/engine/Time.h"
#include "platform/engine/picture/Picture.h"

namespace engine {

class UrlLoader;
class Assets;
class Pointer;
class Keyboard;
class PhysicsMessages;
class Gui;
class FrameOutput;
class Graphic;
class UiHitTester;

struct EngineSettings {
  std::string dataPath;            // the installed package file
  std::string persistentDataPath;  // writable data directory, without a trailing "/"
  double fixedStep = 0.02;
  int screenWidth = 1280;  // the screen the engine simulates, pixels
  int screenHeight = 720;
  int64_t maxPicturePixels = picture::DEFAULT_MAX_PIXELS;  // pictures from outside above it are refused
};

class Engine {
 public:
  explicit Engine(EngineSettings settings);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The running engine, nullptr when none.
  static Engine* current();
  // The running engine; throws HostError "no engine is running" when there is none.
  static Engine& running();

  Time& time() { return time_; }
  const std::string& dataPath() const { return settings_.dataPath; }
  const std::string& persistentDataPath() const { return settings_.persistentDataPath; }

  // Scene.
  SceneObject& createObject(std::string name);
  SceneObject* find(std::string_view path) const;
  const std::vector<ScenePtr<SceneObject>>& roots() const { return roots_; }
  // Destruction is deferred to the end of the frame, as on a device; asking twice is asking once.
  void destroy(SceneObject& object);
  void destroy(Component& component);
  // The same for an object whose handle is live (so nothing frees it before the frame's end serves
  // the request), reading nothing of it: a script destroying 100,000 objects waited on a cache miss
  // for each.
  void destroyLive(SceneObject& object);

  // One frame: pending starts, fixed steps, updates, task steps, late updates, the GUI pass,
  // end-of-frame tasks, deferred destruction.
  void runFrame();
  // Application quit: every component's onApplicationQuit, then the whole scene is destroyed, then
  // every polling worker is stopped and waited for (at most WORKER_STOP_MS).
  void shutdown();
  static constexpr int WORKER_STOP_MS = 5000;
  // A quit at the end of the frame, with the status the process is to end with; a later request
  // keeps the first one's status.
  void requestQuit(int status = 0) {
    if (!quitRequested_) exitStatus_ = status;
    quitRequested_ = true;
  }
  bool quitRequested() const { return quitRequested_; }
  int exitStatus() const { return exitStatus_; }
  // Leaving the process at once (a script's os.exit): the host's handler writes out what the run
  // keeps and ends the process; without one, the C library's exit.
  using ExitHandler = std::function<void(int status)>;
  void setExitHandler(ExitHandler handler) { exitHandler_ = std::move(handler); }
  [[noreturn]] void exitNow(int status);

  // Frame-stepped tasks (normally started through Component::startTask).
  void startTask(Component& owner, Task task);
  size_t runningTasks() const { return tasks_.size(); }

  UrlLoader& urlLoader() { return *urlLoader_; }
  Assets& assets() { return *assets_; }
  // Pointer input (advanced at the start of every frame) and the collider messages it and the fixed
  // steps produce.
  Pointer& pointer() { return *pointer_; }
  // Keys and typed text, advanced at the start of every frame like the pointer.
  Keyboard& keyboard() { return *keyboard_; }
  // A call from outside the scene (such as the device calling into the game), run at the start of
  // `frame` (or of the next frame, when it is past) after the clock and the input advanced, before
  // any component; calls of one frame run in the order they were made.
  void callAtFrameStart(int64_t frame, std::function<void()> call);
  PhysicsMessages& physics() { return *physics_; }
  // The UI hit testers of the scene, in the order they were made (each registers itself), so that
  // the event system need not search the scene for them.
  const std::vector<UiHitTester*>& hitTesters() const { return hitTesters_; }
  void addHitTester(UiHitTester& tester) { hitTesters_.push_back(&tester); }
  void removeHitTester(UiHitTester& tester) { std::erase(hitTesters_, &tester); }

  // The screen, and what shows the frames (none by default: nothing is drawn).
  int screenWidth() const { return settings_.screenWidth; }
  int screenHeight() const { return settings_.screenHeight; }
  int64_t maxPicturePixels() const { return settings_.maxPicturePixels; }
  void setFrameOutput(FrameOutput* output) { output_ = output; }
  // The immediate-mode GUI the GUI pass draws with; a do-nothing one until a renderer installs its own.
  Gui& gui() { return *gui_; }
  void setGui(Gui* gui);

  // What the renderer says of itself (a renderer sets it), and the frame rate the player aims at.
  const GraphicsInfo& graphicsInfo() const { return graphicsInfo_; }
  void setGraphicsInfo(GraphicsInfo info) { graphicsInfo_ = std::move(info); }
  double targetFrameRate() const { return targetFrameRate_; }
  void setTargetFrameRate(double fps) { targetFrameRate_ = fps; }
  // How long the last frames took to run.
  const FrameTimes& frameTimes() const { return frameTimes_; }
  // The script error shown over the game.
  ErrorNotice& errorNotice() { return errorNotice_; }
  // The bytes the script runtime's heap holds, when a runtime reports it.
  std::function<int64_t()> scriptHeapSize;

  // UI graphics of the scene that the canvas rebuilds.
  void addGraphic(Graphic& graphic);
  void removeGraphic(Graphic& graphic);

  // Device settings.
  int sleepTimeout() const { return sleepTimeout_; }
  void setSleepTimeout(int timeout) { sleepTimeout_ = timeout; }
  static constexpr int SLEEP_TIMEOUT_NEVER = -1;

  // A batch of the pass lists going away: its components are visited one by one until the lists are
  // made again.
  void forgetBatch(PassBatch& batch);

  // Full garbage collection: runs every registered collector (the script runtime registers one).
  int addGarbageCollector(std::function<void()> collector);
  void removeGarbageCollector(int token);
  void collectGarbage();
  int garbageCollections() const { return garbageCollections_; }

 private:
  friend class SceneObject;
  friend class Component;
  struct BatchRun {
    uint32_t first;
    uint32_t count;
    PassBatch* batch;
  };
  struct TaskEntry {
    SceneWeak<Component> owner;
    Task task;
    int64_t suspendedAt;
  };
  void stepTasks(bool endOfFrame);
  void runFrameStartCalls();
  void resumeTask(TaskEntry& entry);
  // The scene changed its objects, components or activity: the pass lists are rebuilt before the
  // next frame uses them.
  void sceneChanged() { sceneChanged_ = true; }
  // A component's work in its passes changed: the pass lists are filtered again before the next
  // pass, and the running pass finishes from the scene list.
  void workChanged() { workChanged_ = true; }
  void collectComponents(std::vector<Component*>& out);
  void rebuildPassLists();
  void filterPassLists();
  template <class F>
  void visit(const std::vector<Component*>& list, F&& f);
  template <class F>
  void visit(Component::Pass pass, F&& f);
  template <class F>
  void visitRest(Component::Pass pass, size_t afterSceneIndex, F& f);
  size_t runBatch(Component::Pass pass, const BatchRun& run);
  void flushDestroyed();
  void updateCanvases();
  void destroyNow(SceneObject& object);
  void dropDestroyed();
  void destroyComponentNow(Component& component);
  void endComponent(Component& component);

  EngineSettings settings_;
  Time time_;
  std::vector<ScenePtr<SceneObject>> roots_;
  std::vector<TaskEntry> tasks_;
  // The components of the active objects, in scene order: all of them, those not started yet, and
  // per pass those with a routine and work for it. Built at the start of a frame after the scene
  // changed, then kept; destruction waits for the end of the frame, so the pointers stay valid, and
  // components added meanwhile join on the next frame.
  std::vector<Component*> sceneComponents_;
  std::vector<Component*> unstarted_;
  std::array<std::vector<Component*>, Component::PassCount> passLists_;
  // Per pass, the runs of batched components (PassBatch.h) that stand next to each other in its
  // list, and each listed component's slot in its batch (0 for the rest), in list order.
  std::array<std::vector<BatchRun>, Component::PassCount> batchRuns_;
  std::array<std::vector<uint32_t>, Component::PassCount> batchSlots_;
  bool sceneChanged_ = true;
  bool workChanged_ = false;
  std::vector<SceneObject*> collectStack_;
  // What scripts asked to destroy, by address: nothing frees a scene object or component but the
  // sweep that ends the frame's destruction (dropDestroyed) and shutdown, which empties these lists,
  // so an entry stays valid until it is served. A flag on a component keeps it to one entry; an
  // object asked for again has a second entry, which its begun destruction skips. The second list
  // of each pair is the round being served.
  std::vector<SceneObject*> pendingObjects_, destroyingObjects_;
  std::vector<Component*> pendingComponents_, destroyingComponents_;
  // The children of the objects being destroyed, as they were when each one's destruction began.
  std::vector<SceneObject*> destroyStack_;
  // Destroyed objects and components leave their lists (the roots, a parent's children, an object's
  // components) in one sweep per list, after every callback of the frame's destruction.
  std::vector<SceneWeak<SceneObject>> sweepParents_;
  std::vector<SceneWeak<SceneObject>> sweepComponents_;
  bool sweepRoots_ = false;
  std::vector<UiHitTester*> hitTesters_;
  std::unique_ptr<UrlLoader> urlLoader_;
  std::unique_ptr<Assets> assets_;
  std::unique_ptr<Pointer> pointer_;
  std::unique_ptr<Keyboard> keyboard_;
  std::multimap<int64_t, std::function<void()>> frameStartCalls_;
  std::unique_ptr<PhysicsMessages> physics_;
  std::unique_ptr<Gui> nullGui_;
  Gui* gui_;
  FrameOutput* output_ = nullptr;
  std::vector<Graphic*> graphics_;
  GraphicsInfo graphicsInfo_;
  ErrorNotice errorNotice_;
  FrameTimes frameTimes_;
  double targetFrameRate_ = 60;
  std::vector<std::pair<int, std::function<void()>>> collectors_;
  int nextCollector_ = 1;
  int garbageCollections_ = 0;
  int sleepTimeout_ = 0;
  bool quitRequested_ = false;
  int exitStatus_ = 0;
  ExitHandler exitHandler_;
  bool shutDown_ = false;
};

}  // namespace engine
