// Components: behaviour attached to a scene object, driven by the engine's life cycle.
// Order: awake when added; onEnable when it becomes enabled in an active object; start once before
// its first update; update / lateUpdate every frame, fixedUpdate every fixed step, onGUI in the GUI
// pass; onDisable when disabled; onApplicationQuit at quit; onDestroy when destroyed.
// Everything here runs on the main thread.
#pragma once
#include <concepts>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/engine/ObjectHandle.h"
#include "platform/engine/SceneOwnership.h"
#include "platform/engine/Task.h"

namespace engine {

class SceneObject;
class Engine;
class PassBatch;

class Component : public SceneShareable<Component> {
 public:
  Component() { SceneThread::check(); }
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  virtual ~Component() { SceneThread::check(); }

  SceneObject& sceneObject() const { return *object_; }
  Engine& engine() const;

  bool enabled() const { return enabled_; }
  void setEnabled(bool enabled);
  // Enabled and its object active in the hierarchy. Inline and without a walk up the tree: the
  // frame loop asks it of every component in every pass.
  bool isActiveAndEnabled() const { return enabled_ && !destroyed_ && objectActive_; }
  bool destroyed() const { return destroyed_; }
  // The handle scripts know the component by; none once it is destroyed.
  Handle handle() { return destroyed_ ? Handle{} : handle_.get(); }

  // Runs the task at once until its first wait; the frame loop resumes it afterwards. The task ends
  // with the component.
  void startTask(Task task);

  virtual void awake() {}
  virtual void onEnable() {}
  virtual void start() {}
  virtual void update() {}
  virtual void lateUpdate() {}
  virtual void fixedUpdate() {}
  virtual void onGUI() {}
  virtual void onDisable() {}
  virtual void onApplicationQuit() {}
  virtual void onDestroy() {}

  // The per-frame passes: the frame loop visits a component only in the passes whose routine its
  // class overrides and in which it has work, so that a scene of many components pays for the work
  // it has.
  enum Pass : uint8_t { FixedUpdatePass, UpdatePass, LateUpdatePass, GuiPass, PassCount };
  // The passes of class T, one bit per pass.
  template <class T>
  static constexpr uint8_t passesOf();
  bool visitedIn(Pass pass) const { return (passes_ & work_) >> pass & 1; }
  // The batch that runs this component's per-frame routines with others of its kind (PassBatch.h),
  // with the component's slot in it; none for most. Asked when the pass lists are made.
  virtual PassBatch* passBatch(uint32_t& slot) {
    (void)slot;
    return nullptr;
  }
  // Bytes of the component object itself, for the engine's list of loaded objects.
  uint32_t memorySize() const { return memorySize_; }

 protected:
  // Whether the component has work in a pass (every component has, until it says otherwise). One
  // that gains work during a frame is visited in that frame's passes still to come, including the
  // rest of the running pass; one that loses it is not visited again.
  void setWorkIn(Pass pass, bool has);

 private:
  friend class SceneObject;
  friend class Engine;
  static constexpr uint8_t ALL_PASSES = (1 << PassCount) - 1;
  // Speed: the frame reads a behaviour's head beside the fields of its class; the flags are bits so
  // that the handle fits the head without pushing those fields into another cache line.
  SceneObject* object_ = nullptr;
  uint32_t sceneIndex_ = 0;  // position in the engine's list of the scene's components
  uint32_t memorySize_ = 0;
  ObjectHandle handle_;
  uint8_t passes_ = ALL_PASSES;
  uint8_t work_ = ALL_PASSES;
  bool enabled_ : 1 = true;
  bool objectActive_ : 1 = false;  // the object's activeInHierarchy(), kept by the object
  bool started_ : 1 = false;
  bool enabledCalled_ : 1 = false;  // onEnable ran without a matching onDisable
  bool destroyed_ : 1 = false;
  bool destroyRequested_ : 1 = false;  // waits in the engine's list of components to destroy
};

// &T::f names Component's own routine when T does not override it. An override out of reach (a
// private one) fails the test and counts as an override: visiting too often is only slower.
template <class T>
concept InheritsFixedUpdate = std::same_as<decltype(&T::fixedUpdate), void (Component::*)()>;
template <class T>
concept InheritsUpdate = std::same_as<decltype(&T::update), void (Component::*)()>;
template <class T>
concept InheritsLateUpdate = std::same_as<decltype(&T::lateUpdate), void (Component::*)()>;
template <class T>
concept InheritsGui = std::same_as<decltype(&T::onGUI), void (Component::*)()>;

template <class T>
constexpr uint8_t Component::passesOf() {
  auto bit = [](bool inherited, Pass pass) { return inherited ? 0 : 1 << pass; };
  return static_cast<uint8_t>(bit(InheritsFixedUpdate<T>, FixedUpdatePass) | bit(InheritsUpdate<T>, UpdatePass) |
                              bit(InheritsLateUpdate<T>, LateUpdatePass) | bit(InheritsGui<T>, GuiPass));
}

}  // namespace engine
