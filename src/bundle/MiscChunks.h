// The dictionaries of the decode under way, on their way from the decode worker to the main thread
// before the job ends, so that their script values can be made meanwhile (MiscAhead.h); and the list
// a new result replaces, on its way back to be freed on the worker.
//
// Threads: the worker publishes chunks under `lock_`, the main thread takes them under it; everything
// else of the chunks taken (`arrived_`, the ahead cursor) is the main thread's. The worker publishes a
// job's last chunk before it stores the done state, so the main thread that has seen that state takes
// them all. A list to drop goes under `droppedLock_` and is freed by the worker at its next poll.
#pragma once
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "bundle/DescriptionDictionary.h"
#include "bundle/MiscAhead.h"
#include "bundle/MiscINFO.h"

class MiscChunks {
 public:
  // Dictionaries a chunk holds; the worker publishes when its list reaches it.
  static constexpr size_t CHUNK = 1024;

  // Worker: hands `list` over as one chunk (nothing when empty) and leaves it empty, with room for
  // the next.
  void publish(std::vector<DescriptionDictionary>& list);
  // Worker: frees the list the main thread dropped, if any.
  void freeDropped();

  // Main thread, at a decode request: no chunk of another job is left; values are made ahead by
  // `ahead` (none: not at all).
  void start(MiscAhead* ahead);
  // Main thread: takes the chunks published so far.
  void take();
  // Main thread: makes values of the chunks taken, in order, until `until`.
  void makeAhead(std::chrono::steady_clock::time_point until);
  // Main thread: the chunks taken as one list; forgets them.
  std::vector<DescriptionDictionary> takeList();
  // Main thread: the job's result is handed back in `info`, whose list came from takeList.
  void commit(const std::shared_ptr<MiscINFO>& info);
  // Main thread: the job failed; its chunks and the values made of them go.
  void abandon();
  // Main thread: `list` is freed on the worker, so that a frame does not spend tens of milliseconds
  // freeing 100k dictionaries. One not yet freed is replaced (and freed here).
  void drop(std::vector<DescriptionDictionary> list);

 private:
  static constexpr size_t AHEAD_BATCH = 128;  // values made between two looks at the clock

  std::mutex lock_;
  std::vector<std::vector<DescriptionDictionary>> published_;  // under lock_
  std::vector<std::vector<DescriptionDictionary>> arrived_;
  size_t aheadChunk_ = 0, aheadOffset_ = 0;  // the next dictionary to make ahead
  MiscAhead* ahead_ = nullptr;               // while values are made ahead for the job under way

  std::mutex droppedLock_;
  std::vector<DescriptionDictionary> dropped_;  // under droppedLock_
};
