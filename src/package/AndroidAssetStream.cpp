#include "package/AndroidAssetStream.h"

#include "platform/android/Player.h"
#include "platform/engine/HostError.h"

AndroidAssetStream::AndroidAssetStream(const std::string& fileName) {
  auto assets = android::Player::currentActivity.getAssets();
  auto descriptor = assets->openFd(fileName);
  AndroidInputStreamLength = descriptor->getLength();
  descriptor->close();
  AndroidInputStream = assets->open(fileName);
  if (!AndroidInputStream) throw engine::HostError("getAssets failed: file not found: " + fileName);
}

int64_t AndroidAssetStream::Length() const {
  if (AndroidInputStreamLength == UNKNOWN_LENGTH) refuse("Length of an asset of unknown length");
  return AndroidInputStreamLength;
}

int32_t AndroidAssetStream::Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) {
  checkRange(buffer, offset, count);
  checkOpen();
  int32_t n = AndroidInputStream->read(buffer.data() + offset, count);
  if (n > 0) AndroidInputStreamPostion += n;
  return n;
}

int64_t AndroidAssetStream::Seek(int64_t offset, script::SeekOrigin origin) {
  int64_t skip;
  switch (origin) {
    case script::SeekOrigin::Begin:
      // At position 100, an offset of 150 skips 50 bytes, 100 skips none and 99 is refused.
      if (offset < AndroidInputStreamPostion) refuse("Seek backwards");
      skip = offset - AndroidInputStreamPostion;
      break;
    case script::SeekOrigin::Current:
      if (offset < 0) refuse("Seek backwards");
      skip = offset;
      break;
    case script::SeekOrigin::End:
      refuse("Seek from the end");
    default:
      return AndroidInputStreamPostion;
  }
  checkOpen();
  // A platform stream may skip fewer bytes than asked, so the position grows by the reported count
  // and the result can lie short of the target.
  AndroidInputStreamPostion += AndroidInputStream->skip(skip);
  return AndroidInputStreamPostion;
}

void AndroidAssetStream::Dispose() {
  if (!AndroidInputStream) return;
  auto stream = std::move(AndroidInputStream);
  // Cleared before close(), so that a later Dispose returns early even if close() throws.
  AndroidInputStream = nullptr;
  stream->close();
}

void AndroidAssetStream::checkOpen() const {
  if (!AndroidInputStream) throw engine::HostError("the stream is closed");
}
