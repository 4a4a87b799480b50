/*
 * Maintains the object tree and each object's cached activity. When an object's own flag or parent
 * changes, one pass rewrites the cached flags of its whole subtree, and a second pass calls
 * onEnable or onDisable on the components affected. The engine is told of the change between the
 * two passes, so component code runs against a finished tree.
 */
#include "platform/engine/SceneObject.h"

#include "platform/engine/Engine.h"
#include "platform/engine/HostError.h"
#include "platform/engine/Widget.h"

namespace engine {

SceneObject::SceneObject(Engine& engine, std::string name, SceneObject* parent)
    : engine_(engine), name_(std::move(name)), parent_(parent), activeInHierarchy_(!parent || parent->activeInHierarchy_) {
  SceneThread::check();
}

SceneObject& SceneObject::addChild(std::string name) {
  auto child = makeScenePtr<SceneObject>(engine_, std::move(name), this);
  children_.push_back(child);
  engine_.sceneChanged();
  return *child;
}

void SceneObject::setParent(SceneObject* parent) {
  if (parent == parent_ || destroyed_) return;
  // Climbing from the new parent to its root meets this object exactly when the move would close a
  // cycle, which the recursion in refreshActive could not leave.
  for (const SceneObject* o = parent; o; o = o->parent_)
    if (o == this) throw HostError("cannot parent '" + name_ + "' under itself or one of its children");
  if (parent && (parent->destroying_ || &parent->engine_ != &engine_))
    throw HostError("cannot parent '" + name_ + "' under a destroyed object");
  // A widget's place is in screen pixels: the new parent's origin must not move it.
  const Vector2 before = Widget::originOf(parent_), after = Widget::originOf(parent);
  // With the old origin at x 100 and the new one at x 30, the shift is +70.
  Widget::shiftSubtree(*this, {before.x - after.x, before.y - after.y});
  // Erasing the entry below may drop the list's last owning pointer; self keeps the object alive
  // until the new list holds it.
  auto self = shared_from_this();
  auto& from = parent_ ? parent_->children_ : engine_.roots_;
  std::erase_if(from, [&](auto& p) { return p.get() == this; });
  (parent ? parent->children_ : engine_.roots_).push_back(self);
  bool was = activeInHierarchy_;
  parent_ = parent;
  refreshActive();
  engine_.sceneChanged();
  propagateActive(was);
}

// "Bg/Text" looks up "Bg", then "Text" beneath it. An empty path yields this object, and among
// children of equal name the first one not destroyed wins.
SceneObject* SceneObject::findChild(std::string_view path) const {
  const SceneObject* node = this;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const SceneObject* next = nullptr;
    for (auto& child : node->children_)
      if (!child->destroyed_ && child->name_ == part) {
        next = child.get();
        break;
      }
    if (!next) return nullptr;
    node = next;
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return const_cast<SceneObject*>(node);
}

void SceneObject::setActive(bool active) {
  if (active_ == active) return;
  bool was = activeInHierarchy();
  active_ = active;
  // Every flag first, so that the onEnable and onDisable calls below see the whole new state.
  refreshActive();
  if (activeInHierarchy_ != was) engine_.sceneChanged();
  propagateActive(was);
}

void SceneObject::refreshActive() {
  // The parent's flag must be final before the children read it, hence parent first.
  activeInHierarchy_ = active_ && (!parent_ || parent_->activeInHierarchy_);
  for (auto& c : components_) c->objectActive_ = activeInHierarchy_;
  for (auto& child : children_) child->refreshActive();
}

// Runs onEnable / onDisable on this subtree where the effective activity changed.
void SceneObject::propagateActive(bool wasActive) {
  bool now = activeInHierarchy();
  if (now == wasActive) return;
  // Hooks may add components or children, so both loops go by index and hold their own pointer to
  // the current entry.
  for (size_t i = 0; i < components_.size(); ++i) {
    auto c = components_[i];
    if (c->destroyed_ || !c->enabled_) continue;
    if (now && !c->enabledCalled_) {
      c->enabledCalled_ = true;
      c->onEnable();
    } else if (!now && c->enabledCalled_) {
      c->enabledCalled_ = false;
      c->onDisable();
    }
  }
  for (size_t i = 0; i < children_.size(); ++i) {
    auto child = children_[i];
    if (child->active_) child->propagateActive(wasActive);
  }
}

void SceneObject::attach(ScenePtr<Component> component) {
  component->object_ = this;
  component->objectActive_ = activeInHierarchy_;
  components_.push_back(component);
  engine_.sceneChanged();
  component->awake();
  // awake may have destroyed the component or already caused its onEnable, so the state is tested
  // afresh.
  if (!component->destroyed_ && component->enabled_ && activeInHierarchy() && !component->enabledCalled_) {
    component->enabledCalled_ = true;
    component->onEnable();
  }
}

}  // namespace engine
