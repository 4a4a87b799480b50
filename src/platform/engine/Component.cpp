/*
 * Turns changes of a component's state into callbacks and engine notifications, acting only on
 * real changes. enabledCalled_ pairs each onDisable() here with an earlier enable.
 */
#include "platform/engine/Component.h"

#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"

namespace engine {

Engine& Component::engine() const { return object_->engine(); }

void Component::setEnabled(bool enabled) {
  if (enabled_ == enabled || destroyed_) return;
  enabled_ = enabled;
  if (enabled && objectActive_ && !enabledCalled_) {
    // Set before the callback, so disabling from inside onEnable() still reaches onDisable().
    enabledCalled_ = true;
    onEnable();
  } else if (!enabled && enabledCalled_) {
    enabledCalled_ = false;
    onDisable();
  }
}

void Component::setWorkIn(Pass pass, bool has) {
  const uint8_t bit = static_cast<uint8_t>(1 << pass);
  const uint8_t work = has ? work_ | bit : work_ & ~bit;
  if (work == work_) return;
  work_ = work;
  // Work in a pass outside passes_ is recorded without notifying the engine.
  if (object_ && (passes_ & bit)) engine().workChanged();
}

void Component::startTask(Task task) { engine().startTask(*this, std::move(task)); }

}  // namespace engine
