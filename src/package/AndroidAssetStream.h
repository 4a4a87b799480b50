// AndroidAssetStream: one file of the package's assets as a read-only, forward-only byte stream,
// read through the platform's asset manager (the name is the path below "assets/"). The asset must
// be stored uncompressed, since its length comes from a file descriptor. Main thread, or one thread
// at a time.
#pragma once
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "platform/android/InputStream.h"
#include "platform/script/Stream.h"

class AndroidAssetStream : public script::Stream {
 public:
  static constexpr int64_t UNKNOWN_LENGTH = std::numeric_limits<int64_t>::max();

  // Opens the asset; the platform's error for a missing or compressed asset is thrown on.
  explicit AndroidAssetStream(const std::string& fileName);
  ~AndroidAssetStream() override { Dispose(); }

  bool CanRead() const override { return AndroidInputStream != nullptr; }
  // Throws while the length is unknown.
  int64_t Length() const override;
  int64_t Position() const override { return AndroidInputStreamPostion; }
  // The bytes read, -1 at the end of the asset (the position stays).
  int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;
  // Forward only: from the beginning to at or after the position, or ahead from it.
  int64_t Seek(int64_t offset, script::SeekOrigin origin) override;
  // Closes the platform stream once.
  void Dispose() override;

  std::shared_ptr<android::InputStream> AndroidInputStream;
  int64_t AndroidInputStreamLength = UNKNOWN_LENGTH;
  int64_t AndroidInputStreamPostion = 0;  // bytes consumed by reads and skips

 protected:
  const char* refusal() const override { return " is not implemented"; }

 private:
  void checkOpen() const;
};
