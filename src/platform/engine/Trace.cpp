/*
 * Records timed events per thread and writes them out as a Trace Event JSON file. Each thread
 * appends to a buffer of its own without a lock; the registry's mutex guards the list of buffers
 * and the table of names. start() notes a tick count and a clock time together, and write() pairs
 * them with a second reading to convert ticks to microseconds. Events carry a small name id,
 * obtained from name() beforehand, instead of text.
 */
#include "platform/engine/Trace.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace engine::trace {

// record() does not test this flag itself.
bool on = false;

namespace {

struct Event {
  Name name;
  uint32_t calls;  // in what would be padding: an event stays 24 bytes
  Ticks start;
  Ticks end;
};
static_assert(sizeof(Event) == 24);

// Events a block holds, and the blocks a thread may fill: a profile beyond them (minutes of a
// busy game) keeps its beginning and counts the rest.
constexpr size_t BLOCK_EVENTS = 1 << 16;
constexpr size_t MOST_BLOCKS = 128;

// Blocks are allocated as they are needed and stay in place, so write() can read published events
// while the owner appends more.
struct ThreadBuffer {
  long tid = 0;
  std::string threadName;
  std::unique_ptr<Event[]> blocks[MOST_BLOCKS];
  std::atomic<size_t> count{0};  // events published
  size_t capacity = 0;           // owner thread only
};

struct Registry {
  std::mutex mutex;
  std::vector<std::unique_ptr<ThreadBuffer>> buffers;
  std::unordered_map<std::string, Name> ids;
  std::vector<std::string> names;
  Ticks startTicks = 0;
  std::chrono::steady_clock::time_point startClock;
  std::atomic<uint64_t> dropped{0};
};

Registry& registry() {
  static Registry* r = new Registry();  // never destroyed: a worker may record at exit
  return *r;
}

// The lock is taken on a thread's first use alone; later calls return the cached pointer. The
// registry owns the buffer, so its events outlive the thread.
ThreadBuffer& ownBuffer() {
  thread_local ThreadBuffer* mine = nullptr;
  if (mine) return *mine;
  auto buffer = std::make_unique<ThreadBuffer>();
  buffer->tid = static_cast<long>(::syscall(SYS_gettid));
  char threadName[32] = {};
  if (pthread_getname_np(pthread_self(), threadName, sizeof threadName) == 0) buffer->threadName = threadName;
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  mine = r.buffers.emplace_back(std::move(buffer)).get();
  return *mine;
}

void appendEscaped(std::string& out, std::string_view text) {
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04x", c);
      out += code;
    } else {
      out += static_cast<char>(c);
    }
  }
}

}  // namespace

Ticks clockTicks() {
  return static_cast<Ticks>(std::chrono::steady_clock::now().time_since_epoch().count());
}

// An id is the text's index in names, and equal texts share one. Each call locks and builds a
// string.
Name name(std::string_view text) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto [it, made] = r.ids.try_emplace(std::string(text), static_cast<Name>(r.names.size()));
  if (made) r.names.emplace_back(text);
  return it->second;
}

void record(Name name, Ticks start, Ticks end, uint32_t calls) {
  ThreadBuffer& b = ownBuffer();
  size_t n = b.count.load(std::memory_order_relaxed);
  // At n = 65536 the first block is full and the event goes to block 1, slot 0. At 8388608, with
  // all 128 blocks full, events are just counted as dropped.
  if (n == b.capacity) {
    if (n / BLOCK_EVENTS == MOST_BLOCKS) {
      registry().dropped.fetch_add(1, std::memory_order_relaxed);
      return;
    }
    b.blocks[n / BLOCK_EVENTS] = std::make_unique_for_overwrite<Event[]>(BLOCK_EVENTS);
    b.capacity += BLOCK_EVENTS;
  }
  b.blocks[n / BLOCK_EVENTS][n % BLOCK_EVENTS] = {name, calls, start, end};
  // Published after the event is filled in: the release store pairs with the acquire load in
  // write(), which therefore sees complete events.
  b.count.store(n + 1, std::memory_order_release);
}

void start() {
  Registry& r = registry();
  r.startClock = std::chrono::steady_clock::now();
  r.startTicks = now();
  on = true;
  // This replaces the calling thread's first block, so start() must come before that thread
  // records anything.
  ownBuffer().blocks[0] = std::make_unique_for_overwrite<Event[]>(BLOCK_EVENTS);  // the main thread's first block ahead
  ownBuffer().capacity = BLOCK_EVENTS;
}

uint64_t dropped() { return registry().dropped.load(std::memory_order_relaxed); }

// error must not be null, as it is assigned on failure.
bool write(const std::string& file, std::string* error) {
  Registry& r = registry();
  const Ticks endTicks = now();
  const auto endClock = std::chrono::steady_clock::now();
  const double micros = std::chrono::duration<double, std::micro>(endClock - r.startClock).count();
  // 3,000,000 ticks over 1,000 microseconds give 1/3000 microsecond per tick; the 0 avoids
  // dividing when no tick has passed.
  const double perTick = endTicks > r.startTicks ? micros / static_cast<double>(endTicks - r.startTicks) : 0;
  const long pid = static_cast<long>(::getpid());

  std::vector<std::pair<ThreadBuffer*, size_t>> threads;
  std::vector<std::string> names;
  {
    std::lock_guard lock(r.mutex);
    // The counts are a snapshot: events recorded later are left out. The buffer pointers stay
    // valid after the lock is released even if the list grows.
    for (auto& b : r.buffers) threads.emplace_back(b.get(), b->count.load(std::memory_order_acquire));
    names = r.names;
  }

  std::FILE* out = std::fopen(file.c_str(), "w");
  if (!out) {
    *error = "cannot write profile " + file;
    return false;
  }
  std::string text = "{\"traceEvents\": [\n";
  bool first = true;
  char number[160];
  auto flushSome = [&] {
    // Text goes out in pieces of about 1 MiB, so a long profile is not held in memory as one
    // string.
    if (text.size() < (1 << 20)) return;
    std::fwrite(text.data(), 1, text.size(), out);
    text.clear();
  };
  for (auto [b, count] : threads) {
    if (!b->threadName.empty()) {
      std::snprintf(number, sizeof number, "%s{\"ph\": \"M\", \"name\": \"thread_name\", \"pid\": %ld, \"tid\": %ld, \"args\": {\"name\": \"",
                    first ? "" : ",\n", pid, b->tid);
      text += number;
      appendEscaped(text, b->threadName);
      text += "\"}}";
      first = false;
    }
    for (size_t i = 0; i < count; ++i) {
      const Event& e = b->blocks[i / BLOCK_EVENTS][i % BLOCK_EVENTS];
      const double ts = static_cast<double>(e.start - r.startTicks) * perTick;
      const double dur = static_cast<double>(e.end - e.start) * perTick;
      // The comma precedes each entry but the first, since JSON allows none after the last.
      text += first ? "{\"name\": \"" : ",\n{\"name\": \"";
      first = false;
      appendEscaped(text, e.name < names.size() ? names[e.name] : "?");
      std::snprintf(number, sizeof number, "\", \"ph\": \"X\", \"ts\": %.3f, \"dur\": %.3f, \"pid\": %ld, \"tid\": %ld", ts,
                    dur, pid, b->tid);
      text += number;
      if (e.calls > 0) {
        std::snprintf(number, sizeof number, ", \"args\": {\"calls\": %u}", e.calls);
        text += number;
      }
      text += '}';
      flushSome();
    }
  }
  text += "\n]}\n";
  bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  // fclose stands first so that the file is closed even after a failed write; it can also report
  // an error from flushing buffered data.
  ok = std::fclose(out) == 0 && ok;
  if (!ok) *error = "cannot write profile " + file + " in full";
  return ok;
}

}  // namespace engine::trace
