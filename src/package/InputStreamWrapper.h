// InputStreamWrapper: a platform input stream as a read-only, forward-only byte stream whose length is
// what the platform stream had available when wrapped. The legacy readers (AndroidZip_bak,
// AndroidFileUtil) read through it.
//
// Threads: reads on one wrapper are serialised by its lock; the platform stream is used only under it.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/android/InputStream.h"
#include "platform/script/Stream.h"

class InputStreamWrapper : public script::Stream {
 public:
  explicit InputStreamWrapper(std::shared_ptr<android::InputStream> stream);
  ~InputStreamWrapper() override { Dispose(); }

  bool CanRead() const override { return position < length; }
  int64_t Length() const override { return length; }
  int64_t Position() const override { return position; }
  // The bytes the platform stream delivered, 0 at its end (and for a count of 0). Throws after Dispose.
  int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;
  // Closes the platform stream and forgets it; later calls do nothing.
  void Dispose() override;

  std::mutex _lock;
  int64_t length = 0;
  int64_t position = 0;
  std::shared_ptr<android::InputStream> inputStream;
};
