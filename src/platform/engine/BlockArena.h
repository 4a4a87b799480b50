// Where recycled scene blocks (Recycled.h) come from when none of their size waits: carved one after
// another out of chunks that grow from 64 KiB to 2 MiB, each thread its own. A game making a hundred
// thousand objects would otherwise fault its heap in a page at a time (about 1.3 us a page here); the
// 2 MiB chunks are asked for as transparent huge pages, one fault for 512 pages, while a small scene
// stays in its first chunk and never touches one. Chunks are never given back: a block carved once
// belongs to its size's free list for good.
// Under AddressSanitizer chunks come from the heap (so that its leak check sees what the blocks
// point to) and stay poisoned but for the blocks carved.
#pragma once
#include <cstddef>

namespace engine {

struct BlockArena {
  static constexpr size_t FIRST_CHUNK = size_t{64} << 10;
  static constexpr size_t HUGE_CHUNK = size_t{2} << 20;
  // A new block of `size` bytes on this thread, aligned for any object of ordinary alignment.
  static void* carve(size_t size);
  // Chunks taken as huge-page candidates, by every thread (0 where the system has no such pages).
  static size_t hugeChunks();
};

}  // namespace engine
