// Fuzz target: one LZ4 block decoded three ways that must agree: ReadOnce (whole-piece copies, zeroed
// gaps), one Read into a zero-filled buffer, and Reads of odd sizes. The first two bytes choose the
// output size, the rest is the block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "bundle/Lz4DecoderStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int32_t count = (data[0] | data[1] << 8) * 4;
  auto block = [&] { return std::make_shared<engine::MemoryStream>(engine::ByteBuffer(data + 2, data + size)); };

  engine::ByteBuffer once(static_cast<size_t>(count), 0xCD);
  int32_t onceCount = Lz4DecoderStream::ReadOnce(block(), INT64_MAX, once.data(), count);

  engine::ByteBuffer whole(static_cast<size_t>(count), 0);
  int32_t wholeCount = Lz4DecoderStream(block()).Read(&whole, 0, count);

  engine::ByteBuffer pieces(static_cast<size_t>(count), 0);
  Lz4DecoderStream split(block());
  int32_t at = 0;
  for (int32_t step = 1; at < count; step = step * 3 % 1000 + 1) {
    int32_t got = split.Read(&pieces, at, std::min(step, count - at));
    if (got == 0) break;
    at += got;
  }
  if (onceCount != wholeCount || once != whole || at != wholeCount || pieces != whole) std::abort();
  return 0;
}
