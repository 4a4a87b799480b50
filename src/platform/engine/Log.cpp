#include "platform/engine/Log.h"

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace engine {
namespace {

// Copied on change, so that a write only takes a share of the list as it stands.
using List = std::vector<std::pair<int, Log::Subscriber>>;

struct Subscribers {
  std::mutex mutex;
  std::shared_ptr<const List> list = std::make_shared<List>();
  int next = 1;
};

Subscribers& subscribers() {
  static Subscribers s;
  return s;
}

}  // namespace

void Log::write(LogLevel level, std::string_view message, std::string_view stackTrace) {
  auto& s = subscribers();
  std::shared_ptr<const List> list;
  {
    std::lock_guard lock(s.mutex);
    list = s.list;
  }
  if (list->empty()) return;
  // Called outside the lock so that a subscriber may log or unsubscribe.
  for (auto& [token, subscriber] : *list) subscriber(level, message, stackTrace);
}

int Log::subscribe(Subscriber subscriber) {
  auto& s = subscribers();
  std::lock_guard lock(s.mutex);
  int token = s.next++;
  auto list = std::make_shared<List>(*s.list);
  list->emplace_back(token, std::move(subscriber));
  s.list = std::move(list);
  return token;
}

void Log::unsubscribe(int token) {
  auto& s = subscribers();
  std::lock_guard lock(s.mutex);
  auto list = std::make_shared<List>(*s.list);
  std::erase_if(*list, [token](auto& entry) { return entry.first == token; });
  s.list = std::move(list);
}

}  // namespace engine
