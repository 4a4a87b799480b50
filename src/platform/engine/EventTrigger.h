// The event-trigger component: an ordered list of trigger entries, each a trigger kind and a UI
// event. The UI event system hands it every UI event aimed at its object; it runs each entry of the
// event's kind, in list order. Main thread only.
#pragma once
#include <memory>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/UiEvent.h"

namespace engine {

// The numbering scripts pass as integers.
enum class TriggerKind : int {
  PointerEnter = 0,
  PointerExit = 1,
  PointerDown = 2,
  PointerUp = 3,
  PointerClick = 4,
  Drag = 5,
  Drop = 6,
  Scroll = 7,
  UpdateSelected = 8,
  Select = 9,
  Deselect = 10,
  Move = 11,
  InitializePotentialDrag = 12,
  BeginDrag = 13,
  EndDrag = 14,
  Submit = 15,
  Cancel = 16,
};
constexpr int TRIGGER_KIND_COUNT = 17;

struct TriggerEntry {
  int kind = 0;
  UiEvent callback;
};

class EventTrigger : public Component {
 public:
  // Entries are shared so that one keeps living while it runs, even when a listener clears the list.
  std::vector<std::shared_ptr<TriggerEntry>> triggers;

  // Runs every entry of this kind. Entries appended while it runs wait for the next event.
  void deliver(int kind, const std::shared_ptr<UiEventData>& data);
  void deliver(TriggerKind kind, const std::shared_ptr<UiEventData>& data) {
    deliver(static_cast<int>(kind), data);
  }
};

}  // namespace engine
