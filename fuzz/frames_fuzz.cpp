// Fuzz target: the server link's frame cutter over a byte stream that arrives in chunks of every size,
// with a consumer that empties the receive ring at its own pace. Every frame cut must fit its slot,
// and the frames handed on, end to end, must be the stream's bytes in order: nothing lost, nothing
// made up. The input is a sequence of (chunk-size byte, consumer byte, chunk).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "net/FrameCutter.h"

namespace {

constexpr int32_t kCapacity = 131072;  // the reassembly buffer of the link
constexpr int32_t kSlotSize = 32768;
constexpr int32_t kSlots = 128;

// A ring like the link's: one slot always stays empty.
struct Ring {
  std::vector<std::vector<uint8_t>> slots = std::vector<std::vector<uint8_t>>(kSlots, std::vector<uint8_t>(kSlotSize));
  int32_t front = 0, back_ = 0;
  uint8_t* back() { return (back_ + 1) % kSlots == front ? nullptr : slots[back_].data(); }
  void push() { back_ = (back_ + 1) % kSlots; }
  const uint8_t* take() {
    if (front == back_) return nullptr;
    const uint8_t* slot = slots[front].data();
    front = (front + 1) % kSlots;
    return slot;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> buffer(kCapacity), stream, handed;
  int32_t length = 0;
  Ring ring;
  auto drain = [&](int count) {
    while (count-- > 0) {
      const uint8_t* slot = ring.take();
      if (!slot) return;
      const int32_t frame = slot[0] | (slot[1] << 8);
      if (frame + 3 > kSlotSize) std::abort();
      handed.insert(handed.end(), slot, slot + frame + 3);
    }
  };
  size_t at = 0;
  while (at + 2 <= size) {
    const size_t chunk = std::min<size_t>(size - at - 2, 1 + size_t(data[at]) * 61);
    const int consumer = data[at + 1] % 8;
    at += 2;
    if (length + int32_t(chunk) >= kCapacity) break;  // the link drops the connection here
    std::memcpy(buffer.data() + length, data + at, chunk);
    stream.insert(stream.end(), data + at, data + at + chunk);
    at += chunk;
    length += int32_t(chunk);
    FrameCut cut = cutFrames(buffer.data(), length, kSlotSize, ring);
    if (cut.consumed < 0 || cut.consumed > length) std::abort();
    std::memmove(buffer.data(), buffer.data() + cut.consumed, size_t(length - cut.consumed));
    length -= cut.consumed;
    drain(consumer);
    if (cut.failed) break;
  }
  drain(kSlots);
  if (handed.size() > stream.size() || (!handed.empty() && std::memcmp(handed.data(), stream.data(), handed.size()) != 0)) std::abort();
  return 0;
}
