// A forward-only byte input stream of the platform: what the asset manager and the expansion zip
// library hand out. A stream is read by one thread at a time.
#pragma once
#include <cstdint>

namespace android {

class InputStream {
 public:
  virtual ~InputStream() = default;
  // Up to count bytes into dest; the number read, 0 when count is 0, -1 at the end. Throws
  // PlatformError when the stream is closed or its data cannot be read.
  virtual int32_t read(uint8_t* dest, int32_t count) = 0;
  // Skips up to n bytes; the number skipped (fewer at the end, 0 for n of 0 or less).
  virtual int64_t skip(int64_t n) = 0;
  // Bytes that can still be read.
  virtual int32_t available() = 0;
  // Releases the stream; later calls do nothing, later reads throw.
  virtual void close() = 0;
};

}  // namespace android
