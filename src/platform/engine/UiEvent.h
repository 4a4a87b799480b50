// A UI event: an ordered list of listeners, each called with the event data.
// Main thread only.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "platform/engine/UiEventData.h"

namespace engine {

class UiEvent {
 public:
  using Listener = std::function<void(const std::shared_ptr<UiEventData>&)>;

  void addListener(Listener listener) { listeners_.push_back(std::move(listener)); }
  void removeAllListeners() { listeners_.clear(); }
  size_t listenerCount() const { return listeners_.size(); }

  void invoke(const std::shared_ptr<UiEventData>& data) const {
    // A copy: a listener may change the list it is called from.
    auto listeners = listeners_;
    for (auto& l : listeners)
      if (l) l(data);
  }

 private:
  std::vector<Listener> listeners_;
};

}  // namespace engine
