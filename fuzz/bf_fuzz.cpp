// Fuzz target: a bundle container from bytes, with the shipped LZMA decompressors behind BF's
// callbacks. A damaged bundle may fail with a HostError; anything else (a crash, a sanitizer report,
// another exception, a huge allocation) is a fault.
#include <cstddef>
#include <cstdint>

#include "archive/SevenZipHelper.h"
#include "bundle/BF.h"
#include "platform/engine/HostError.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  BF::StreamDecompress = [](std::shared_ptr<engine::MemoryStream> in) { return SevenZipHelper::StreamDecompress(*in); };
  BF::StreamDecompressSize = [](std::shared_ptr<engine::MemoryStream> in, int64_t size) {
    return SevenZipHelper::StreamDecompress(*in, size);
  };
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    BF bundle(engine::ByteBuffer(data, data + size));
  } catch (const engine::HostError&) {
  }
  return 0;
}
