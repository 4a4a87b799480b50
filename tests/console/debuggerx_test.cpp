// The console in a real engine, its GUI on the real immediate-mode GUI driven by the engine's
// pointer, and the text forms and samples of its pages.
#include <gtest/gtest.h>

#include <filesystem>

#include "console/DebuggerX.h"
#include "console/InformationPages.h"
#include "console/RuntimeMemoryInformationWindow.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Pointer.h"
#include "platform/render/FrameRenderer.h"
#include "support/PictureFile.h"
#include "support/TestSupport.h"

namespace {

using engine::LogLevel;
using engine::Vector2;
using DT = DebuggerX::DebugType;

bool same(const engine::Color& a, const engine::Color& b) { return a == b; }

// Every console test runs on this fixture: a real engine, a renderer of 1280 by 720 and one
// console on an object named "Main". Tests feed it log messages or pointer input, run frames, and
// then read the console's fields directly.
class ConsoleTest : public testing::Test {
 protected:
  explicit ConsoleTest(std::vector<render::Screenshot> shots = {}) : renderer_(engine_, {1280, 720, false, shots}) {
    // Time moves only when a test changes now_, so the frame-rate figures come out the same on
    // every machine.
    engine_.time().setRealtimeSource([this] { return now_; });
    console_ = &engine_.createObject("Main").addComponent<DebuggerX>();
  }
  // Each frame adds 0.01 s, so the short tests stay well below the one second after which the
  // console works out its frame rate.
  void frames(int n = 1) {
    for (int i = 0; i < n; ++i) {
      now_ += 0.01;
      engine_.runFrame();
    }
  }
  // A click: pressed in one frame, released in the next.
  void click(Vector2 at) {
    engine_.pointer().moveTo(at);
    frames();
    engine_.pointer().press(at);
    frames();
    engine_.pointer().release();
    frames();
  }

  testing_support::TempDir dir_;
  // Declared before the engine, whose time source reads it, so it is destroyed after the engine.
  double now_ = 0;
  engine::Engine engine_{{.dataPath = "game.apk", .persistentDataPath = "/tmp"}};
  // Holds on to the engine given to its constructor, so it must be declared after it. Members are
  // destroyed in reverse order, which makes the renderer go first.
  render::FrameRenderer renderer_;
  DebuggerX* console_;
};

// Where the controls of the expanded window are drawn, in screen pixels (window at the origin).
[[maybe_unused]] constexpr Vector2 FpsButton{40, 40}, ConsoleTab{30, 40}, InformationTab{105, 40}, CloseTab{228, 40},
    ClearButton{22, 70}, ErrorToggle{241, 70};

TEST_F(ConsoleTest, CapturesEveryKindWithItsLabelCounterAndFrameRateColour) {
  frames();
  engine::Log::write(LogLevel::Assert, "assert");
  EXPECT_TRUE(same(console_->_fpsColor, DebuggerX::WHITE)) << "asserts alone leave it white";
  engine::Log::write(LogLevel::Warning, "warn", "at here");
  EXPECT_TRUE(same(console_->_fpsColor, DebuggerX::YELLOW));
  engine::Log::write(LogLevel::Exception, "boom");
  EXPECT_TRUE(same(console_->_fpsColor, DebuggerX::RED));
  engine::Log::write(LogLevel::Warning, "warn again");
  EXPECT_TRUE(same(console_->_fpsColor, DebuggerX::RED)) << "red wins over later warnings";
  engine::Log::write(LogLevel::Error, "err");
  engine::Log::info("info");
  // Calls the handler directly with 7, a level without a label. The entry is stored with an empty
  // type and adds to none of the four counters.
  console_->LogHandler("odd", "", 7);

  // A reference to the console's own list, not a copy, so the later size checks see entries arrive
  // and the clear empty it.
  const auto& log = console_->_logInformations;
  ASSERT_EQ(log.size(), 7u);
  const char* labels[] = {"Fatal", "Warning", "Error", "Warning", "Error", "Info", ""};
  for (size_t i = 0; i < log.size(); ++i) EXPECT_EQ(log[i].type(), labels[i]) << i;
  EXPECT_EQ(log[1].stackTrace(), "at here");
  EXPECT_EQ(log[1].message(), "warn");
  EXPECT_EQ(log[0].time().size(), 8u);
  EXPECT_EQ(log[0].time()[2], ':');
  // Seven entries but a total of six: the assert counts as fatal, the exception and the error
  // share one counter, and the entry of level 7 is left out.
  EXPECT_EQ(console_->_fatalLogCount, 1);
  EXPECT_EQ(console_->_warningLogCount, 2);
  EXPECT_EQ(console_->_errorLogCount, 2);
  EXPECT_EQ(console_->_infoLogCount, 1);
  // The entry without a label stays in the list and is never listed.
  EXPECT_EQ(console_->listedEntries().size(), 6u);

  // A message from another thread arrives with the next frame.
  std::thread([] { engine::Log::info("from a worker"); }).join();
  // Joining the thread proves the message was written, yet the list is unchanged until a frame
  // runs on the engine's thread.
  EXPECT_EQ(log.size(), 7u);
  frames();
  ASSERT_EQ(log.size(), 8u);
  EXPECT_EQ(log.back().message(), "from a worker");

  click(FpsButton);
  EXPECT_TRUE(console_->_expansion);
  click(ClearButton);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(console_->_errorLogCount + console_->_warningLogCount + console_->_infoLogCount + console_->_fatalLogCount, 0);
  EXPECT_TRUE(same(console_->_fpsColor, DebuggerX::WHITE));
  // An index of -1 means that no entry is selected.
  EXPECT_EQ(console_->_currentLogIndex, -1);
}

TEST_F(ConsoleTest, FrameRateCountsFramesSinceStartOverTimeSinceStartUp) {
  // Tells the two possible starting points apart: 32 frames over the full second give 32, while
  // counting time from the first frame would give 32 / 0.5 = 64.
  now_ = 0.5;  // the engine ran before the console's first frame
  for (int i = 0; i < 31; ++i) {
    // The frames() helper is avoided because it adds 0.01. A step of 1/64 is exact in binary, so
    // 0.5 + 32/64 lands on exactly 1.0, whereas 31 steps stop at 0.984.
    now_ += 1.0 / 64;
    engine_.runFrame();
  }
  EXPECT_EQ(console_->_fps, 0);  // 0.984 s
  now_ += 1.0 / 64;
  engine_.runFrame();
  EXPECT_EQ(console_->_fps, 32);  // 32 frames over 1.0 s
  // A new reading restarts the frame count and moves the start of the next period to the current
  // time.
  EXPECT_EQ(console_->_frameNumber, 0);
  EXPECT_DOUBLE_EQ(console_->_lastShowFPSTime, 1.0);
}

TEST_F(ConsoleTest, PointerOpensClosesAndDragsTheWindow) {
  frames();
  click(FpsButton);
  EXPECT_TRUE(console_->_expansion);
  EXPECT_EQ(console_->_debugType, DT::Console);
  EXPECT_EQ(console_->_windowRect.width, 1200);
  EXPECT_EQ(console_->_windowRect.height, 800);

  click(InformationTab);
  EXPECT_EQ(console_->_debugType, DT::Information);
  click(CloseTab);
  EXPECT_EQ(console_->_debugType, DT::Close);
  EXPECT_FALSE(console_->_expansion);
  EXPECT_EQ(console_->_windowRect.width, 100);
  EXPECT_EQ(console_->_windowRect.height, 60);
  // Back from Close: always onto the Console tab.
  click(FpsButton);
  EXPECT_EQ(console_->_debugType, DT::Console);
  // Collapses the window again, since the drag below checks for the small width of 100.
  click(CloseTab);

  // Dragging the strip moves the window; its size and the later clicks follow it.
  auto& p = engine_.pointer();
  p.moveTo({50, 10});
  frames();
  p.press({50, 10});
  frames();
  // The drag takes two steps of (100, 50) each. From the press at (50, 10) to (250, 110) the
  // pointer covers (200, 100), which is where the window's corner must end up.
  p.moveTo({150, 60});
  frames();
  p.moveTo({250, 110});
  frames();
  p.release();
  frames();
  EXPECT_EQ(console_->_windowRect.x, 200);
  EXPECT_EQ(console_->_windowRect.y, 100);
  EXPECT_EQ(console_->_windowRect.width, 100);
  frames();
  // The control positions assume a window at the origin, so the window's new corner is added: (40,
  // 40) becomes (240, 140).
  click({FpsButton.x + 200, FpsButton.y + 100});
  EXPECT_TRUE(console_->_expansion);
  EXPECT_EQ(console_->_windowRect.x, 200) << "the position survives expanding";
}

TEST_F(ConsoleTest, ErrorFilterOffHidesErrorsAndExceptionsAndKeepsTheSelection) {
  frames();
  engine::Log::info("one");
  engine::Log::write(LogLevel::Error, "two");
  engine::Log::write(LogLevel::Exception, "three");
  engine::Log::write(LogLevel::Assert, "four");
  click(FpsButton);
  // Selects the plain error, which the filter is about to hide. The selection is an index into the
  // whole log, so hiding the row must not change it.
  console_->_currentLogIndex = 1;
  click(ErrorToggle);
  EXPECT_FALSE(console_->_showErrorLog);
  EXPECT_TRUE(console_->_showInfoLog);
  // The list holds log indices, not row numbers: with 1 (error) and 2 (exception) hidden, 0 and 3
  // remain.
  EXPECT_EQ(console_->listedEntries(), (std::vector<int>{0, 3}));
  EXPECT_EQ(console_->_currentLogIndex, 1);
  click(ErrorToggle);
  EXPECT_EQ(console_->listedEntries(), (std::vector<int>{0, 1, 2, 3}));
}

class LateConsoleTest : public ConsoleTest {
 protected:
  // Runs before any frame, so the console is already switched off in its first one.
  LateConsoleTest() { console_->AllowDebugging = false; }
};

TEST_F(LateConsoleTest, SwitchedOnLaterShowsTheWindowButListsNothing) {
  frames(3);
  engine::Log::info("unseen");
  // A console that is switched off does not count frames. Counting starts with the switch, hence 2
  // after two more frames, but log messages are still not captured.
  EXPECT_EQ(console_->_frameNumber, 0);
  console_->AllowDebugging = true;
  frames(2);
  engine::Log::info("still unseen");
  EXPECT_TRUE(console_->_logInformations.empty());
  EXPECT_EQ(console_->_frameNumber, 2);
  click(FpsButton);
  EXPECT_TRUE(console_->_expansion) << "the window is drawn and takes the press";
}

// The expanded console with entries of every kind and the Error filter off, as a picture: the
// rows left are Info (white), Warning (yellow) and Fatal (red).
class ConsolePictureTest : public ConsoleTest {
 protected:
  // Asks for a screenshot at frame 40, far enough on for the messages and both clicks to be drawn
  // first.
  ConsolePictureTest() : ConsoleTest({{40, picture()}}) {}
  // Static because it is called for the base constructor's argument, before this class's own part
  // of the object exists.
  static std::string picture() { return (std::filesystem::temp_directory_path() / "luahost-console-test.png").string(); }
};

TEST_F(ConsolePictureTest, ExpandedConsoleWithTheErrorFilterOff) {
  frames();
  engine::Log::info("an info");
  engine::Log::write(LogLevel::Warning, "a warning");
  engine::Log::write(LogLevel::Error, "an error");
  engine::Log::write(LogLevel::Exception, "an exception");
  engine::Log::write(LogLevel::Assert, "an assert");
  click(FpsButton);
  click(ErrorToggle);
  while (engine_.time().frameCount() < 40) frames();
  testing_support::RgbPicture shot = testing_support::readRgbPicture(picture());
  ASSERT_FALSE(shot.pixels.empty());
  const int w = shot.width;
  unsigned char* px = shot.pixels.data();
  std::filesystem::remove(picture());
  // The strongest colour of the message column of each of the first four rows.
  auto rowColour = [&](int row) {
    // Rows are 25 pixels apart from y = 90, so row 2 starts at 140. Scanning only 20 lines keeps
    // the next row out of the result.
    int y0 = 90 + row * 25, best = 0;
    int found[3] = {0, 0, 0};
    for (int y = y0; y < y0 + 20; ++y)
      for (int x = 150; x < 260; ++x) {
        // Pixels are stored row by row, three bytes each.
        unsigned char* p = px + (y * w + x) * 3;
        int sum = p[0] + p[1] + p[2];
        // The brightest pixel is taken as the text colour, since glyph edges blend into the darker
        // background.
        if (sum > best) best = sum, found[0] = p[0], found[1] = p[1], found[2] = p[2];
      }
    return std::array<int, 3>{found[0], found[1], found[2]};
  };
  auto info = rowColour(0), warning = rowColour(1), fatal = rowColour(2), none = rowColour(3);
  // Blue separates white from yellow, and green below separates yellow from red, so each row is
  // checked on the channel that decides it.
  EXPECT_GT(info[2], 200) << "white";
  EXPECT_GT(warning[0], 200);
  EXPECT_LT(warning[2], 80) << "yellow";
  EXPECT_GT(fatal[0], 200);
  EXPECT_LT(fatal[1], 80) << "red";
  EXPECT_LT(none[0] + none[1] + none[2], 200) << "no fourth row";
}

TEST(ConsolePages, TextForms) {
  using W = RuntimeMemoryInformationWindow;
  // Pairs on both sides of the 1024 step: 1023 is still printed as whole bytes, while 1536 / 1024
  // gives 1.50 KB.
  struct {
    int64_t bytes;
    const char* text;
  } sizes[] = {{0, "0 Bytes"}, {1023, "1023 Bytes"}, {1024, "1.00 KB"}, {1536, "1.50 KB"}, {1048576, "1.00 MB"},
               {1073741824, "1.00 GB"}, {1099511627776, "1.00 TB"}, {3 * 1099511627776LL, "3.00 TB"}};
  for (auto& s : sizes) EXPECT_EQ(W::GetSizeString(s.bytes), s.text) << s.bytes;
  EXPECT_EQ(GetSleepTimeoutDescription(-1), "Never Sleep");
  EXPECT_EQ(GetSleepTimeoutDescription(-2), "System Setting");
  EXPECT_EQ(GetSleepTimeoutDescription(30), "30");
  EXPECT_EQ(GetShaderLevelString(30), "Shader Model 3.0");
  EXPECT_EQ(GetShaderLevelString(45), "Shader Model 4.5");
  EXPECT_EQ(GetBatteryLevelString(-1), "Unavailable");
  EXPECT_EQ(GetBatteryLevelString(0.5f), "50%");
  EXPECT_EQ(GetResolutionsString({{1280, 720, 60}, {640, 480, 30}}), "1280 x 720 @ 60Hz; 640 x 480 @ 30Hz");
  EXPECT_EQ(GetTouchesString({{{1, 2}, {0, 0}, {1, 2}, 1, "Began"}}), "(1.0, 2.0), (0.0, 0.0), (1.0, 2.0), 1, Began");
}

TEST(ConsolePages, MemorySampleSortsAndHighlightsDuplicates) {
  RuntimeMemoryInformationWindow page(DebuggerX::ProfilerMenoryType::Texture);
  EXPECT_EQ(page.m_SampleTime, RuntimeMemoryInformationWindow::Clock::time_point::min());
  page.TakeSample({{"b", "Texture", 10}, {"a", "Texture", 10}, {"big", "Texture", 99},
                   {"dup", "Texture", 5}, {"dup", "Texture", 5}, {"dup", "Texture", 5}, {"a", "Mesh", 10}});
  // An asterisk marks a highlighted row. Larger samples come first, and the three of size 10 have
  // a fixed order whatever the input order. "a" appears twice at that size but with different
  // types, so neither is a duplicate.
  std::vector<std::string> order;
  for (auto& s : page.m_Samples) order.push_back(s.Name() + "/" + s.Type() + (s.Highlight() ? "*" : ""));
  EXPECT_EQ(order, (std::vector<std::string>{"big/Texture", "a/Mesh", "a/Texture", "b/Texture", "dup/Texture",
                                             "dup/Texture*", "dup/Texture*"}));
  // The first "dup" is the original and only the two repeats count, giving 2 * 5 = 10 bytes. The
  // total still includes them: 99 + 3 * 10 + 3 * 5 = 144.
  EXPECT_EQ(page.m_DuplicateSimpleCount, 2);
  EXPECT_EQ(page.m_DuplicateSampleSize, 10);
  EXPECT_EQ(page.m_SampleSize, 144);
  EXPECT_NE(page.m_SampleTime, RuntimeMemoryInformationWindow::Clock::time_point::min());
}

}  // namespace
