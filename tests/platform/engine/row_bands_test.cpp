// Row bands on helper threads: every row is run exactly once, in bands of whole rows, for pictures of
// any height; a picture after another finds the helpers ready, and a band that takes long (a helper
// put off by the machine) neither loses rows nor lets a late helper run a band of the next picture
// with the last one's loop (run many times, under the thread sanitizer too).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/engine/RowBands.h"

namespace {

TEST(RowBandsTest, EveryRowRunsOnceInBandsOfWholeRows) {
  for (bool slowBands : {false, true})
    for (int rows : {0, 1, 15, 16, 17, 33, 180, 720, 1081}) {
      for (int round = 0; round < 50; ++round) {
        std::vector<int> runs(size_t(rows), 0);  // each band writes only its own rows
        engine::forRowBands(rows, [&](int first, int end) {
          ASSERT_LE(0, first);
          ASSERT_LE(first, end);
          ASSERT_LE(end, rows);
          if (slowBands && (first / 16 + round) % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
          for (int y = first; y < end; ++y) ++runs[size_t(y)];
        });
        for (int y = 0; y < rows; ++y) ASSERT_EQ(runs[size_t(y)], 1) << "row " << y << " of " << rows;
      }
    }
}

}  // namespace
