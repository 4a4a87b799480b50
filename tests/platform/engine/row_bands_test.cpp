// Row bands on helper threads: every row is run exactly once, in bands of whole rows, for pictures of
// any height, and a picture after another finds the helpers ready (run many times, under the thread
// sanitizer too).
#include <gtest/gtest.h>

#include <vector>

#include "platform/engine/RowBands.h"

namespace {

TEST(RowBandsTest, EveryRowRunsOnceInBandsOfWholeRows) {
  for (int rows : {0, 1, 15, 16, 17, 33, 180, 720, 1081}) {
    for (int round = 0; round < 50; ++round) {
      std::vector<int> runs(size_t(rows), 0);  // each band writes only its own rows
      engine::forRowBands(rows, [&](int first, int end) {
        ASSERT_LE(0, first);
        ASSERT_LE(first, end);
        ASSERT_LE(end, rows);
        for (int y = first; y < end; ++y) ++runs[size_t(y)];
      });
      for (int y = 0; y < rows; ++y) ASSERT_EQ(runs[size_t(y)], 1) << "row " << y << " of " << rows;
    }
  }
}

}  // namespace
