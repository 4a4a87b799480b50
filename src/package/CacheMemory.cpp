#include <algorithm>

#include "package/CacheMemory.h"

namespace {

using Slot = engine::Bytes CacheMemory::*;

// Fixed classes: a length strictly below the bound takes the slot, which is allocated at the bound
// (length / 1024 below 5, 10, 50, 100, 500).
struct Grade {
  int32_t below;
  Slot slot;
};
constexpr Grade GRADES[] = {
    {5120, &CacheMemory::bytes_5},     {10240, &CacheMemory::bytes_10},
    {51200, &CacheMemory::bytes_50},   {102400, &CacheMemory::bytes_100},
    {512000, &CacheMemory::bytes_500},
};

}  // namespace

engine::Bytes CacheMemory::getBuffer(int32_t length) {
  for (const Grade& grade : GRADES) {
    if (length < grade.below) {
      engine::Bytes& slot = this->*grade.slot;
      if (!slot) slot = engine::makeBytes(size_t(grade.below));
      return slot;
    }
  }
  // The largest slot starts at 8 MiB so that it is rarely replaced, and then grows only to the exact
  // size of a larger file.
  if (!bytes_max)
    bytes_max = engine::makeBytes(size_t(std::max(length, MAX_BUFF_SIZE)));
  else if (bytes_max->size() < size_t(length))
    bytes_max = engine::makeBytes(size_t(length));
  return bytes_max;
}

void CacheMemory::clear() {
  for (const Grade& grade : GRADES) (this->*grade.slot).reset();
  bytes_max.reset();
}
