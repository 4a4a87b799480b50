// Reused read buffers of the package readers, in six size classes. A handed-out buffer is shared with
// the caller: emptying a slot drops only the cache's hold. Buffers are never zeroed between reads.
#pragma once
#include <cstdint>

#include "platform/engine/Bytes.h"

class CacheMemory {
 public:
  static constexpr int32_t MAX_BUFF_SIZE = 8388608;

  // A buffer of at least `length` bytes from the slot of length's size class.
  engine::Bytes getBuffer(int32_t length);
  void clear();

  engine::Bytes bytes_5;
  engine::Bytes bytes_10;
  engine::Bytes bytes_50;
  engine::Bytes bytes_100;
  engine::Bytes bytes_500;
  engine::Bytes bytes_max;
};
