// Recycled blocks: a freed block serves the next object of its size, and under AddressSanitizer a
// block waiting in its list is still free memory to the sanitizer.
#include "platform/engine/Recycled.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <thread>

namespace {

struct Piece {
  int64_t value[6];
};

TEST(Recycled, AFreedBlockServesTheNextObjectOfItsSize) {
  if (!engine::kRecycleBlocks) GTEST_SKIP() << "this build takes scene blocks from the heap";
  auto first = engine::makeRecycled<Piece>();
  const void* block = first.get();
  first.reset();
  const uint64_t before = engine::fastPathHits.recycledBlocks;
  auto second = engine::makeRecycled<Piece>(Piece{{1, 2, 3, 4, 5, 6}});
  EXPECT_EQ(second.get(), block);
  EXPECT_EQ(engine::fastPathHits.recycledBlocks, before + 1);
  EXPECT_EQ(second->value[5], 6);
}

// New blocks are carved one after another, aligned, none twice; once a thread's scene passes a few
// megabytes its chunks are huge-page candidates (a fence: making objects by the hundred thousand
// falls back to a page fault every 4 KiB without them).
TEST(Recycled, NewBlocksAreCarvedFromChunksThatGrowIntoHugePages) {
  const size_t hugeBefore = engine::BlockArena::hugeChunks();
  std::set<uintptr_t> blocks;
  bool aligned = true;
  std::thread([&] {  // a fresh thread: its arena starts with the first chunk
    for (size_t carved = 0; carved < 3 * engine::BlockArena::HUGE_CHUNK; carved += 160) {
      const auto at = reinterpret_cast<uintptr_t>(engine::BlockArena::carve(152));
      aligned = aligned && at % __STDCPP_DEFAULT_NEW_ALIGNMENT__ == 0;
      blocks.insert(at);
    }
  }).join();
  EXPECT_TRUE(aligned);
  EXPECT_EQ(blocks.size() * 160, (3 * engine::BlockArena::HUGE_CHUNK + 159) / 160 * 160);
#ifdef LUAHOST_ASAN
  EXPECT_EQ(engine::BlockArena::hugeChunks(), hugeBefore) << "sanitizer builds take chunks from the heap";
#else
  EXPECT_GE(engine::BlockArena::hugeChunks(), hugeBefore + 1);
#endif
}

TEST(RecycledDeathTest, AUseOfAWaitingBlockIsReported) {
#ifndef LUAHOST_ASAN
  GTEST_SKIP() << "only AddressSanitizer builds see poisoned blocks";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        auto p = engine::makeRecycled<Piece>();
        volatile int64_t* stale = &p->value[3];
        p.reset();
        *stale = 1;
      },
      "use-after-poison");
}

}  // namespace
