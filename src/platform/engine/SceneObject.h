// Scene objects: a named tree of objects, each carrying components.
// Paths are "/"-separated names from a root object ("Canvas/Loading/Bg/Text"). Main thread only.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/ObjectHandle.h"
#include "platform/engine/SceneOwnership.h"

namespace engine {

class Engine;

class SceneObject : public SceneShareable<SceneObject> {
 public:
  // Nearly every object has one or two components: the list's first block is recycled too.
  using ComponentList = std::vector<ScenePtr<Component>, Recycled<ScenePtr<Component>>>;

  SceneObject(Engine& engine, std::string name, SceneObject* parent);
  ~SceneObject() { SceneThread::check(); }
  SceneObject(const SceneObject&) = delete;
  SceneObject& operator=(const SceneObject&) = delete;

  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  SceneObject* parent() const { return parent_; }
  Engine& engine() const { return engine_; }
  bool destroyed() const { return destroyed_; }
  // The handle scripts know the object by; none once it is destroyed.
  Handle handle() { return destroyed_ ? Handle{} : handle_.get(); }

  // Moves the object under another one (null: to the scene's roots), as its last child. Throws
  // HostError when the new parent is the object itself, one of its descendants, or destroyed.
  void setParent(SceneObject* parent);

  // Creates a child object; the parent owns it.
  SceneObject& addChild(std::string name);
  // Finds a descendant by a relative path ("Bg/Text"); nullptr when absent.
  SceneObject* findChild(std::string_view path) const;
  const std::vector<ScenePtr<SceneObject>>& children() const { return children_; }

  bool activeSelf() const { return active_; }
  // Active itself and every ancestor active (kept up to date, not walked).
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void setActive(bool active);

  // Adds a component: awake runs at once, onEnable when the object is active.
  template <class T, class... Args>
  T& addComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto component = makeScenePtr<T>(std::forward<Args>(args)...);
    component->passes_ = Component::passesOf<T>();
    component->memorySize_ = static_cast<uint32_t>(sizeof(T));
    T& ref = *component;
    attach(std::move(component));
    return ref;
  }
  // The first component of type T (or derived from it), nullptr when none.
  template <class T>
  T* getComponent() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed()) return t;
    return nullptr;
  }
  const ComponentList& components() const { return components_; }

 private:
  friend class Engine;
  void attach(ScenePtr<Component> component);
  void refreshActive();
  void propagateActive(bool wasActive);

  Engine& engine_;
  std::string name_;
  SceneObject* parent_;
  bool active_ = true;
  bool activeInHierarchy_;
  bool destroyed_ = false;
  bool destroying_ = false;         // its destruction began: nothing may be parented under it
  bool sweepPending_ = false;       // destroyed children wait in children_ for the engine's sweep
  bool componentSweepPending_ = false;  // destroyed components wait in components_ likewise
  std::vector<ScenePtr<SceneObject>> children_;
  ComponentList components_;
  ObjectHandle handle_;
};

}  // namespace engine
