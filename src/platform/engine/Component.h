// Components: behaviour attached to a scene object, driven by the engine's life cycle.
// Order: awake when added; onEnable when it becomes enabled in an active object; start once before
// its first update; update / lateUpdate every frame, fixedUpdate every fixed step, onGUI in the GUI
// pass; onDisable when disabled; onApplicationQuit at quit; onDestroy when destroyed.
// Everything here runs on the main thread.
#pragma once
#include <memory>
#include <string>

#include "platform/engine/Task.h"

namespace engine {

class SceneObject;
class Engine;

class Component : public std::enable_shared_from_this<Component> {
 public:
  Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  virtual ~Component() = default;

  SceneObject& sceneObject() const { return *object_; }
  Engine& engine() const;

  bool enabled() const { return enabled_; }
  void setEnabled(bool enabled);
  // Enabled and its object active in the hierarchy.
  bool isActiveAndEnabled() const;
  bool destroyed() const { return destroyed_; }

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

 private:
  friend class SceneObject;
  friend class Engine;
  SceneObject* object_ = nullptr;
  bool enabled_ = true;
  bool started_ = false;
  bool enabledCalled_ = false;  // onEnable ran without a matching onDisable
  bool destroyed_ = false;
};

}  // namespace engine
