/*
 * Wraps a platform stream, counting the bytes delivered and refusing reads once disposed.
 */
#include "package/InputStreamWrapper.h"

#include "platform/engine/HostError.h"

// length is declared before inputStream and so is initialised first, while stream still holds its
// pointer. A null stream gives length 0.
InputStreamWrapper::InputStreamWrapper(std::shared_ptr<android::InputStream> stream)
    : length(stream ? stream->available() : 0), inputStream(std::move(stream)) {}

int32_t InputStreamWrapper::Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) {
  std::lock_guard lock(_lock);
  checkRange(buffer, offset, count);
  if (!inputStream) throw engine::HostError("the stream was disposed");
  int32_t n = inputStream->read(buffer.data() + offset, count);
  // The platform's -1 at the end is this stream's 0.
  if (n <= 0) return 0;
  position += n;
  return n;
}

void InputStreamWrapper::Dispose() {
  std::lock_guard lock(_lock);
  if (!inputStream) return;
  inputStream->close();
  inputStream = nullptr;
}
