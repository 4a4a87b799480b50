// The run's profile for --profile: complete events (a name, a start, a duration) on the thread that
// made them, written at the end as trace-event JSON. Recording an event is a counter read at each
// end and one store into the thread's preallocated block; names are interned once, so nothing is
// formatted or allocated on a frame's path.
//
// Threads: any thread records into its own buffer (made on its first event, under a lock, and never
// freed); an event is published by a release store of the buffer's count, which the writer reads
// with acquire, so events still coming in while it writes are simply left out.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace engine::trace {

// Whether a profile is being recorded. Set once, before the first frame, and never cleared while
// threads run: every covered path tests it first and costs one predictable branch without a profile.
extern bool on;

using Ticks = uint64_t;
Ticks clockTicks();
// A cheap, monotonic counter (the time-stamp counter on x86, the monotonic clock elsewhere); turned
// into microseconds at the end against the clock read at start and at the end.
inline Ticks now() {
#if defined(__x86_64__) || defined(__i386__)
  return __rdtsc();
#else
  return clockTicks();
#endif
}

using Name = uint32_t;
// The number of a name, the same for the same text; thread-safe.
Name name(std::string_view text);
// calls > 0: the event covers that many calls of a script callback (written as its "calls" arg).
void record(Name name, Ticks start, Ticks end, uint32_t calls = 0);

// An event from construction to destruction, when a profile is on.
class Span {
 public:
  explicit Span(Name n) : name_(n), start_(on ? now() : 0) {}
  ~Span() {
    if (on) record(name_, start_, now());
  }
  Span(const Span&) = delete;
  Span& operator=(const Span&) = delete;

 private:
  Name name_;
  Ticks start_;
};

// Begins recording (main thread, before any worker records).
void start();
// Writes every event recorded so far as {"traceEvents": [...]}; false with *error set when the file
// cannot be written in full.
bool write(const std::string& file, std::string* error);
// Events left out because the profile reached its bound.
uint64_t dropped();

}  // namespace engine::trace
