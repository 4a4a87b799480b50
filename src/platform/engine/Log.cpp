#include "platform/engine/Log.h"

#include "platform/engine/LogRepeats.h"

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

// The list a write walks; none until the first subscription. Apart from the rest, so that a write
// loads it without the guard of a function's static.
constinit std::atomic<const List*> current{nullptr};

struct Subscribers {
  std::mutex mutex;  // over changes
  std::vector<std::unique_ptr<const List>> made{};
  int next = 1;

  // Under mutex.
  void publish(List list) { current.store(made.emplace_back(std::make_unique<const List>(std::move(list))).get()); }
  List copy() const { return current.load() ? *current.load() : List{}; }
};

Subscribers& subscribers() {
  static Subscribers s;
  return s;
}

struct Repeats {
  std::mutex mutex;
  LogRepeats table;
};

Repeats& repeats() {
  static Repeats r;
  return r;
}
std::atomic<bool> repeatsCounted{false};
// Set while some error has a count to write, so that a frame without one takes no lock.
std::atomic<bool> countsPending{false};

void deliver(LogLevel level, std::string_view message, std::string_view stackTrace) {
  // Outside any lock, so that a subscriber may log or unsubscribe.
  if (const List* list = current.load(std::memory_order_acquire))
    for (auto& [token, subscriber] : *list) subscriber(level, message, stackTrace);
}

}  // namespace

void Log::write(LogLevel level, std::string_view message, std::string_view stackTrace) {
  if (level >= LogLevel::Error && repeatsCounted.load(std::memory_order_relaxed)) {
    auto& r = repeats();
    std::lock_guard lock(r.mutex);
    bool fresh = r.table.admit(message, LogRepeats::Clock::now());
    countsPending.store(r.table.pending(), std::memory_order_relaxed);
    if (!fresh) return;
  }
  deliver(level, message, stackTrace);
}

void Log::countRepeats(bool on) { repeatsCounted.store(on, std::memory_order_relaxed); }

void Log::flushRepeats(bool all) {
  if (!countsPending.load(std::memory_order_relaxed)) return;
  std::vector<std::string> lines;
  {
    auto& r = repeats();
    std::lock_guard lock(r.mutex);
    lines = r.table.due(LogRepeats::Clock::now(), all);
    countsPending.store(r.table.pending(), std::memory_order_relaxed);
  }
  for (const std::string& line : lines) deliver(LogLevel::Error, line, {});
}

int Log::subscribe(Subscriber subscriber) {
  auto& s = subscribers();
  std::lock_guard lock(s.mutex);
  int token = s.next++;
  List list = s.copy();
  list.emplace_back(token, std::move(subscriber));
  s.publish(std::move(list));
  return token;
}

void Log::unsubscribe(int token) {
  auto& s = subscribers();
  std::lock_guard lock(s.mutex);
  List list = s.copy();
  std::erase_if(list, [token](auto& entry) { return entry.first == token; });
  s.publish(std::move(list));
}

}  // namespace engine
