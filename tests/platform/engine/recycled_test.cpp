// Recycled blocks: a freed block serves the next object of its size, and under AddressSanitizer a
// block waiting in its list is still free memory to the sanitizer.
#include "platform/engine/Recycled.h"

#include <gtest/gtest.h>

#include <cstdint>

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
