// Small checked steps shared by the serialized-file, value and texture readers: skips and seeks that
// refuse impossible targets, counts refused before anything is looped over, and list look-ups that
// fail with a message instead of reading outside the list.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "bundle/EndianBinaryReader.h"
#include "platform/engine/HostError.h"

namespace bundle_read {

// Moving past the end is allowed; the next read fails.
inline void skip(EndianBinaryReader& r, int64_t count) { r.Position(r.Position() + count); }

inline void seekTo(EndianBinaryReader& r, int64_t position, const char* what) {
  if (position < 0) throw engine::HostError(std::string("negative position for ") + what);
  r.Position(position);
}

// A count read from the data, each entry taking at least `least` bytes: refused at once when the
// bytes left cannot hold it. Negative counts stand for no entries.
inline void requireCount(const EndianBinaryReader& r, int64_t count, int64_t least, const char* what) {
  if (count > 0) r.Require(count * least, what);
}

template <class T>
const T& checkedAt(const std::vector<T>& list, int64_t index, const char* what) {
  if (index < 0 || index >= static_cast<int64_t>(list.size()))
    throw engine::HostError(std::string(what) + " index " + std::to_string(index) + " out of range");
  return list[static_cast<size_t>(index)];
}

}  // namespace bundle_read
