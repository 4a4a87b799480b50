// Script values of a decode result made while the worker is still decoding: each frame, the
// per-frame routine hands the dictionaries the worker has finished so far to the script layer, which
// turns them into the tables of the result's list within a time budget. At hand-back what was made
// becomes the list table of the result record, and its first read converts only the rest; a failed
// job's values are dropped. The script layer installs itself (Misc::ahead) when it binds the record;
// it makes values in the runtime of the script function the job's callback calls, and none when no
// script function receives the result.
#pragma once
#include <cstddef>
#include <memory>

#include "bundle/DescriptionDictionary.h"
#include "bundle/MiscINFO.h"

class MiscAhead {
 public:
  virtual ~MiscAhead() = default;
  // A new job: values made for another result go.
  virtual void restart() = 0;
  // Makes the values of the next `count` dictionaries of the list, in order.
  virtual void make(const DescriptionDictionary* dics, size_t count) = 0;
  // The result is handed back in `info` (its list generation already the new one).
  virtual void commit(const std::shared_ptr<MiscINFO>& info) = 0;
};
