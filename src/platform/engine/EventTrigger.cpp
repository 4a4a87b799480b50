/*
 * Runs the callbacks of the entries whose kind matches, in list order, stopping early if a
 * listener shortens the list.
 */
#include "platform/engine/EventTrigger.h"

namespace engine {

void EventTrigger::deliver(int kind, const std::shared_ptr<UiEventData>& data) {
  const size_t count = triggers.size();
  for (size_t i = 0; i < count && i < triggers.size(); ++i) {
    std::shared_ptr<TriggerEntry> entry = triggers[i];
    if (entry && entry->kind == kind) entry->callback.invoke(data);
  }
}

}  // namespace engine
