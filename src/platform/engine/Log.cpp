#include "platform/engine/Log.h"

#include <mutex>
#include <utility>
#include <vector>

namespace engine {
namespace {

struct Subscribers {
  std::mutex mutex;
  std::vector<std::pair<int, Log::Subscriber>> list;
  int next = 1;
};

Subscribers& subscribers() {
  static Subscribers s;
  return s;
}

}  // namespace

void Log::write(LogLevel level, std::string_view message, std::string_view stackTrace) {
  auto& s = subscribers();
  std::vector<std::pair<int, Subscriber>> copy;
  {
    std::lock_guard lock(s.mutex);
    if (s.list.empty()) return;
    copy = s.list;
  }
  // Called outside the lock so that a subscriber may log or unsubscribe.
  const std::string msg(message), stack(stackTrace);
  for (auto& [token, subscriber] : copy) subscriber(level, msg, stack);
}

int Log::subscribe(Subscriber subscriber) {
  auto& s = subscribers();
  std::lock_guard lock(s.mutex);
  int token = s.next++;
  s.list.emplace_back(token, std::move(subscriber));
  return token;
}

void Log::unsubscribe(int token) {
  auto& s = subscribers();
  std::lock_guard lock(s.mutex);
  std::erase_if(s.list, [token](auto& entry) { return entry.first == token; });
}

}  // namespace engine
