#include "platform/engine/Log.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace engine {
namespace {

// Copied on change; a write reads the list as it stands without taking a lock. Every list made is
// kept, because a write on another thread may still be walking an older one.
using List = std::vector<std::pair<int, Log::Subscriber>>;

struct Subscribers {
  std::mutex mutex;  // over changes
  std::vector<std::unique_ptr<const List>> made{};
  std::atomic<const List*> current{nullptr};
  int next = 1;

  Subscribers() { current.store(made.emplace_back(std::make_unique<const List>()).get()); }

  // Under mutex.
  void publish(List list) { current.store(made.emplace_back(std::make_unique<const List>(std::move(list))).get()); }
};

Subscribers& subscribers() {
  static Subscribers s;
  return s;
}

}  // namespace

void Log::write(LogLevel level, std::string_view message, std::string_view stackTrace) {
  // Outside any lock, so that a subscriber may log or unsubscribe.
  for (auto& [token, subscriber] : *subscribers().current.load(std::memory_order_acquire))
    subscriber(level, message, stackTrace);
}

int Log::subscribe(Subscriber subscriber) {
  auto& s = subscribers();
  std::lock_guard lock(s.mutex);
  int token = s.next++;
  List list = *s.current.load();
  list.emplace_back(token, std::move(subscriber));
  s.publish(std::move(list));
  return token;
}

void Log::unsubscribe(int token) {
  auto& s = subscribers();
  std::lock_guard lock(s.mutex);
  List list = *s.current.load();
  std::erase_if(list, [token](auto& entry) { return entry.first == token; });
  s.publish(std::move(list));
}

}  // namespace engine
