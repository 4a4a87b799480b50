#include "platform/engine/BlockArena.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

#include "platform/engine/Recycled.h"

namespace engine {
namespace {

constexpr size_t ALIGN = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

struct Arena {
  char* next;
  char* end;
  size_t nextChunk;
};
thread_local constinit Arena arena{nullptr, nullptr, BlockArena::FIRST_CHUNK};
std::atomic<size_t> hugeChunksTaken{0};

// Every chunk, so that the heap's leak check finds what lives in them (never destroyed: blocks are
// freed after every static).
void remember(void* chunk) {
  static std::mutex mutex;
  static auto* chunks = new std::vector<void*>();
  std::lock_guard lock(mutex);
  chunks->push_back(chunk);
}

// A chunk aligned to the huge page size and marked for huge pages; null when the mapping fails.
char* hugeChunk(size_t bytes) {
#ifdef LUAHOST_ASAN
  (void)bytes;
  return nullptr;
#else
  const size_t span = bytes + BlockArena::HUGE_CHUNK;
  void* mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = (start + BlockArena::HUGE_CHUNK - 1) & ~(uintptr_t{BlockArena::HUGE_CHUNK} - 1);
  if (aligned > start) munmap(mapped, aligned - start);
  if (const uintptr_t tail = start + span - (aligned + bytes); tail > 0) munmap(reinterpret_cast<void*>(aligned + bytes), tail);
  madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);  // a hint: without it, ordinary pages
  hugeChunksTaken.fetch_add(1, std::memory_order_relaxed);
  return reinterpret_cast<char*>(aligned);
#endif
}

void newChunk(Arena& a, size_t atLeast) {
  size_t bytes = a.nextChunk;
  while (bytes < atLeast) bytes *= 2;
  a.nextChunk = bytes < BlockArena::HUGE_CHUNK ? bytes * 2 : bytes;
  char* chunk = bytes >= BlockArena::HUGE_CHUNK ? hugeChunk(bytes) : nullptr;
  if (!chunk) chunk = static_cast<char*>(::operator new(bytes));
  remember(chunk);
  poisonFreeBlock(chunk, bytes);
  a.next = chunk;
  a.end = chunk + bytes;
}

}  // namespace

void* BlockArena::carve(size_t size) {
  const size_t step = (size + ALIGN - 1) & ~(ALIGN - 1);
  Arena& a = arena;
  if (static_cast<size_t>(a.end - a.next) < step) newChunk(a, step);
  void* block = a.next;
  a.next += step;
  unpoisonFreeBlock(block, size);
  return block;
}

size_t BlockArena::hugeChunks() { return hugeChunksTaken.load(std::memory_order_relaxed); }

}  // namespace engine
