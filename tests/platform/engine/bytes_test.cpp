// A shared buffer keeps its length and its storage: scripts index it in place.
#include "platform/engine/Bytes.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace {

using engine::FixedBuffer;

template <class B>
constexpr bool canResize = requires(B& b) { b.resize(1); } || requires(B& b) { b.assign(1, 0); };
static_assert(canResize<engine::ByteBuffer>);  // the check sees a resize where there is one
static_assert(!canResize<FixedBuffer>);
static_assert(!std::is_copy_assignable_v<FixedBuffer> && !std::is_move_assignable_v<FixedBuffer>);

TEST(FixedBuffer, AMoveCopiesAndLeavesTheBytesWhereTheyWere) {
  FixedBuffer a{1, 2, 3};
  const uint8_t* at = a.data();
  FixedBuffer b(std::move(a));
  EXPECT_EQ(a.data(), at);
  EXPECT_EQ(a, (engine::ByteBuffer{1, 2, 3}));
  EXPECT_EQ(b, a);
}

TEST(FixedBuffer, TakeOrCopyMovesOnlyWhatNothingElseHolds) {
  engine::Bytes sole = engine::bytesFrom(engine::ByteBuffer{4, 5});
  const uint8_t* at = sole->data();
  engine::ByteBuffer taken = engine::takeOrCopy(std::move(sole));
  EXPECT_EQ(taken.data(), at);

  engine::Bytes shared = engine::bytesFrom("ab");
  engine::Bytes other = shared;  // a script's array, say
  engine::ByteBuffer copy = engine::takeOrCopy(shared);
  EXPECT_EQ(copy, (engine::ByteBuffer{'a', 'b'}));
  EXPECT_EQ(*other, copy);
  EXPECT_NE(other->data(), copy.data());
}

}  // namespace
