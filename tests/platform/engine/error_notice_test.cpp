// What a script error shows on screen, and how a repeated error is counted instead of written.
#include <gtest/gtest.h>

#include "platform/engine/ErrorNotice.h"
#include "platform/engine/LogRepeats.h"

using engine::ErrorNotice;
using engine::LogRepeats;

TEST(ErrorNotice, SplitsPlaceMessageAndTheTracebacksFirstLines) {
  struct Case {
    const char* text;
    const char* where;
    const char* message;
    size_t traceback;
  };
  const Case cases[] = {
      {"src/Lua/hero.lua:12: boom\nstack traceback:\n\tsrc/Lua/hero.lua:12: in function 'f'\n\t[C]: in ?", "src/Lua/hero.lua:12",
       "boom", 2},
      {"no place here", "", "no place here", 0},
      // A colon in the message is no place; a path with a colon before its line is.
      {"C:/x.lua:3: a: b", "C:/x.lua:3", "a: b", 0},
      {"x.lua:: nothing", "", "x.lua:: nothing", 0},
      {"", "", "", 0},
      {"a.lua:1: m\nstack traceback:\n1\n2\n3\n4\n5\n6", "a.lua:1", "m", ErrorNotice::TRACEBACK_LINES},
  };
  for (const Case& c : cases) {
    engine::ShownError e = engine::splitScriptError(c.text);
    EXPECT_EQ(e.where, c.where) << c.text;
    EXPECT_EQ(e.message, c.message) << c.text;
    EXPECT_EQ(e.traceback.size(), c.traceback) << c.text;
  }
}

TEST(ErrorNotice, StaysUntilAFrameWithoutErrorsAndCountsStreaks) {
  ErrorNotice n;
  EXPECT_FALSE(n.showing());
  n.record("a.lua:1: first");
  n.record("a.lua:2: second");
  EXPECT_EQ(n.shown().where, "a.lua:2");  // the last of the frame
  n.endFrame();
  EXPECT_TRUE(n.showing());  // drawn until a whole frame passes without one
  n.record("a.lua:2: second");
  n.endFrame();
  EXPECT_TRUE(n.showing());
  EXPECT_EQ(n.streaks(), 1u);
  n.endFrame();
  EXPECT_FALSE(n.showing());
  n.record("a.lua:3: again");
  EXPECT_EQ(n.streaks(), 2u);
}

TEST(LogRepeats, WritesTheFirstThenItsCountOnceASecond) {
  using std::chrono::milliseconds;
  LogRepeats r;
  const auto t0 = LogRepeats::Clock::time_point{} + std::chrono::hours(1);
  EXPECT_TRUE(r.admit("E1\n  trace", t0));
  EXPECT_TRUE(r.admit("E2", t0));  // another error is written too
  for (int i = 1; i <= 58; ++i) EXPECT_FALSE(r.admit("E1\n  trace", t0 + milliseconds(16 * i)));
  EXPECT_TRUE(r.due(t0 + milliseconds(999), false).empty());
  EXPECT_EQ(r.due(t0 + milliseconds(1000), false), std::vector<std::string>{"E1 (repeated 58 times)"});
  EXPECT_FALSE(r.pending());
  EXPECT_FALSE(r.admit("E1\n  trace", t0 + milliseconds(1100)));
  // The end of a run writes what is left whatever the time.
  EXPECT_EQ(r.due(t0 + milliseconds(1101), true), std::vector<std::string>{"E1 (repeated 1 time)"});
  // Gone quiet for a while, an error is new again.
  EXPECT_TRUE(r.admit("E1\n  trace", t0 + milliseconds(1100) + LogRepeats::FORGET));
}

TEST(LogRepeats, RemembersABoundedNumberOfErrors) {
  LogRepeats r;
  const auto t = LogRepeats::Clock::time_point{} + std::chrono::hours(1);
  for (size_t i = 0; i < LogRepeats::KEPT * 3; ++i) EXPECT_TRUE(r.admit("error " + std::to_string(i), t));
  EXPECT_FALSE(r.admit("error " + std::to_string(LogRepeats::KEPT * 3 - 1), t));
  EXPECT_TRUE(r.admit("error 0", t));  // long pushed out
}

TEST(ErrorNotice, AHeldErrorOutlastsQuietFramesUntilReleased) {
  ErrorNotice n;
  n.hold("m.lua:2: unexpected symbol");
  n.endFrame();
  n.endFrame();
  EXPECT_TRUE(n.showing());
  n.record("a.lua:9: later");  // a frame's own error goes over it while it lasts
  EXPECT_EQ(n.shown().where, "a.lua:9");
  n.endFrame();
  n.endFrame();
  EXPECT_EQ(n.shown().where, "m.lua:2");
  EXPECT_EQ(n.streaks(), 1u);
  n.release();
  EXPECT_FALSE(n.showing());
}
