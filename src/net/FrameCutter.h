// The server link's frame cutter: complete frames (a 2-byte little-endian length L, then L + 1 bytes)
// taken from the start of the reassembly buffer into receive slots of the ring. Kept apart from the
// socket so that it can be driven with any bytes.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

struct FrameCut {
  int32_t consumed = 0;  // bytes of whole frames taken from the buffer's start
  bool failed = false;   // the connection must be dropped
  std::string error;     // why, when it must be logged
};

// Slots offers back() (a slot of at least slotSize bytes, null when the ring is full) and push().
template <class Slots>
FrameCut cutFrames(const uint8_t* buffer, int32_t length, int32_t slotSize, Slots& slots) {
  FrameCut cut;
  int32_t pos = 0;
  while (pos + 2 < length) {
    const int32_t frame = buffer[pos] | (buffer[pos + 1] << 8);
    if (frame + 3 > slotSize) {
      cut.failed = true;
      cut.error = "SocketManager frame too long for a receive slot: length field " + std::to_string(frame);
      break;
    }
    const int32_t end = pos + frame + 3;
    if (end > length) break;
    uint8_t* slot = slots.back();
    if (!slot) {
      cut.failed = true;  // what is queued stays and is pumped; what follows is dropped with the connection
      break;
    }
    std::memcpy(slot, buffer + pos, static_cast<size_t>(frame + 3));
    slots.push();
    pos = end;
  }
  cut.consumed = pos;
  return cut;
}
