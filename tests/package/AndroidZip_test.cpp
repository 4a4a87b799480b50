/*
 * Checks reading files out of an Android package, both directly and through a worker whose result
 * a later engine frame delivers. The reader keeps its state, caches and timer in static members,
 * so the fixture starts each test idle with empty caches and runs frames at the end until it is
 * idle again. An accepted request moves to STATE_READ_BUFF_OK once its data is ready, and the next
 * frame calls the completion and returns to STATE_NONE. The suite shares one package, so a test
 * that switches to another must switch back.
 */
#include "package/AndroidZip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "platform/android/Activity.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/reader/PackageFixture.h"
#include "support/TestSupport.h"

using namespace package_fixture;
using testing_support::TempDir;

namespace {

// What a completion delivered, with a missing path stored as "(none)". Holding bytes keeps the
// buffer alive after the reader has dropped its own reference.
struct Result {
  std::string path;
  std::string error;
  engine::Bytes bytes;
};

// Cached buffers are as large as their slot, not the file: "cfg" fills 5 bytes of 5120.
// Comparisons therefore name the length that counts, and a null buffer becomes "<null>" so that a
// failed read shows as a mismatch.
std::string prefix(const engine::Bytes& bytes, size_t length) {
  return bytes ? std::string(engine::asText(*bytes, length)) : "<null>";
}

class AndroidZipTest : public ::testing::Test {
 protected:
  static constexpr size_t MiB = 1024 * 1024;

  // The sizes sit on the borders of the cache slots: 5119 and 5120 fall into different ones,
  // 512000 is the first length for the largest, and 9m and 8.5m exceed its initial 8 MiB.
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    writePackage(*dir_ / "game.apk", {{"assets/cfg", "1.0.7"},
                                      {"assets/src/Lua/Main.lua", "function Main() end\n"},
                                      {"assets/empty", ""},
                                      {"assets/len5119", patterned(5119)},
                                      {"assets/len5120", patterned(5120, 'b')},
                                      {"assets/len512000", patterned(512000)},
                                      {"assets/1m", patterned(MiB)},
                                      {"assets/9m", patterned(9 * MiB, 'c')},
                                      {"assets/8.5m", patterned(8 * MiB + MiB / 2, 'd')}});
    android::Activity::setPackageResourcePath((*dir_ / "game.apk").string());
    AndroidZip::init(true);
  }
  static void TearDownTestSuite() { delete dir_; }

  void SetUp() override {
    // Checked before the caches are touched, because a request still in progress would be using
    // the same static members.
    ASSERT_EQ(AndroidZip::state.load(), AndroidZip::STATE_NONE);
    AndroidZip::buffer.clear();
    AndroidZip::ayncBuffer.clear();
    AndroidZip::ayncResultData = nullptr;
    AndroidZip::lastTime = 0;
    // Tests move the clock by assigning now_, so 180 seconds pass without waiting.
    engine_.time().setRealtimeSource([this] { return now_; });
    zip_ = &engine_.createObject("AndroidZip").addComponent<AndroidZip>();
    logToken_ = engine::Log::subscribe([this](engine::LogLevel, std::string_view message, std::string_view) {
      log_.emplace_back(message);
    });
  }
  void TearDown() override {
    // The log subscriber captures this fixture, so it has to go before the fixture is destroyed.
    engine::Log::unsubscribe(logToken_);
    // Leave no request behind for the next test.
    testing_support::runFramesUntil(engine_, [] { return AndroidZip::state.load() == AndroidZip::STATE_NONE; });
  }

  // The completion keeps a reference to the caller's optional, which must outlive the request: the
  // call comes in a later frame, or inside unzip itself when the request is refused.
  AndroidZip::Completion recorder(std::optional<Result>& into) {
    return [&into](const std::optional<std::string>& path, const std::string& error, const engine::Bytes& bytes) {
      into = Result{path.value_or("(none)"), error, bytes};
    };
  }
  // An error also fills the optional, so this waits for delivery, not for success.
  bool runUntil(const std::optional<Result>& result) {
    return testing_support::runFramesUntil(engine_, [&] { return result.has_value(); }, 700, 3000);
  }
  // Waits without running frames, so that a finished result stays undelivered.
  static bool waitForState(int32_t wanted) {
    // Gives up after 700 sleeps of 3 ms, a little over two seconds; the state is read again
    // afterwards to tell success from a timeout.
    for (int i = 0; i < 700 && AndroidZip::state.load() != wanted; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    return AndroidZip::state.load() == wanted;
  }

  // Created in SetUpTestSuite, before any fixture object exists, because the initializer of
  // engine_ below dereferences it.
  static inline TempDir* dir_ = nullptr;
  double now_ = 0;
  engine::Engine engine_{engine::EngineSettings{(*dir_ / "game.apk").string(), dir_->str()}};
  AndroidZip* zip_ = nullptr;
  std::vector<std::string> log_;
  int logToken_ = 0;
};

TEST_F(AndroidZipTest, SynchronousReadsUseTheSlotOfTheSizeClass) {
  struct Case {
    const char* path;
    int32_t length;
    size_t slotSize;
  } cases[] = {{"empty", 0, 5120},          {"cfg", 5, 5120},      {"len5119", 5119, 5120},
               {"len5120", 5120, 10240},    {"len512000", 512000, 8 * MiB}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_TRUE(AndroidZip::hasZipFile(c.path));
    EXPECT_EQ(AndroidZip::getFileLength(c.path), c.length);
    engine::Bytes cached = AndroidZip::loadZipFile(c.path, false);
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->size(), c.slotSize);
    engine::Bytes exact = AndroidZip::loadZipFile(c.path, true);
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->size(), size_t(c.length));
    // Compared within the same round, since the next cached read of this size class overwrites the
    // shared buffer.
    EXPECT_EQ(prefix(cached, c.length), prefix(exact, c.length));
    EXPECT_NE(cached, exact);
  }
  EXPECT_EQ(prefix(AndroidZip::loadZipFile("cfg", true), 5), "1.0.7");
  // The same size class shares its buffer; the new form never does.
  EXPECT_EQ(AndroidZip::loadZipFile("cfg", false), AndroidZip::loadZipFile("len5119", false));
  EXPECT_EQ(AndroidZip::loadZipFile("cfg", false), AndroidZip::buffer.bytes_5);

  EXPECT_FALSE(AndroidZip::hasZipFile("missing.lua"));
  // -1 sets a missing file apart from an empty one, which has length 0 and still yields a buffer.
  EXPECT_EQ(AndroidZip::getFileLength("missing.lua"), -1);
  EXPECT_EQ(AndroidZip::loadZipFile("missing.lua", false), nullptr);
  EXPECT_EQ(AndroidZip::loadZipFile("missing.lua", true), nullptr);
  EXPECT_EQ(AndroidZip::getAssetPath("src/Lua/Main.lua"), "assets/src/Lua/Main.lua");
}

// A length equal to a slot's size goes to the next slot: 10239 gets the 10240 buffer, while 10240
// gets the one of 51200. The member pointer in each case names the slot that must hold the buffer,
// and each case starts with a fresh cache.
TEST(CacheMemoryTest, BoundsAreExclusive) {
  struct Case {
    int32_t length;
    size_t size;
    engine::Bytes AndroidZip::CacheMemory::*slot;
  } cases[] = {{0, 5120, &AndroidZip::CacheMemory::bytes_5},
               {5119, 5120, &AndroidZip::CacheMemory::bytes_5},
               {5120, 10240, &AndroidZip::CacheMemory::bytes_10},
               {10239, 10240, &AndroidZip::CacheMemory::bytes_10},
               {10240, 51200, &AndroidZip::CacheMemory::bytes_50},
               {51200, 102400, &AndroidZip::CacheMemory::bytes_100},
               {102400, 512000, &AndroidZip::CacheMemory::bytes_500},
               {511999, 512000, &AndroidZip::CacheMemory::bytes_500},
               {512000, 8388608, &AndroidZip::CacheMemory::bytes_max}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    AndroidZip::CacheMemory cache;
    engine::Bytes first = cache.getBuffer(c.length);
    EXPECT_EQ(first->size(), c.size);
    EXPECT_EQ(cache.*c.slot, first);
    EXPECT_EQ(cache.getBuffer(c.length), first);
    cache.clear();
    EXPECT_EQ(cache.*c.slot, nullptr);
    EXPECT_EQ(first->size(), c.size);  // the holder keeps its buffer
  }
}

// A 1 MiB file gets the 8 MiB buffer. The 9 MiB file does not fit and replaces it with one of
// exactly 9 MiB, which the 8.5 MiB file then reuses.
TEST_F(AndroidZipTest, LargestSlotGrowsOnlyToTheExactSize) {
  engine::Bytes oneMiB = AndroidZip::loadZipFile("1m", false);
  EXPECT_EQ(oneMiB->size(), 8 * MiB);
  EXPECT_EQ(prefix(oneMiB, MiB), patterned(MiB));

  engine::Bytes nine = AndroidZip::loadZipFile("9m", false);
  EXPECT_EQ(nine->size(), 9 * MiB);
  // oneMiB still holds the old buffer, so the new one cannot happen to get the same address.
  EXPECT_NE(nine, oneMiB);
  // Has to come before the 8.5 MiB read, which overwrites the start of this same buffer.
  EXPECT_EQ(prefix(nine, 9 * MiB), patterned(9 * MiB, 'c'));

  engine::Bytes eightHalf = AndroidZip::loadZipFile("8.5m", false);
  EXPECT_EQ(eightHalf, nine);
  EXPECT_EQ(prefix(eightHalf, 8 * MiB + MiB / 2), patterned(8 * MiB + MiB / 2, 'd'));
  // Left over from the 9 MiB read; buffers are never zeroed.
  EXPECT_EQ(eightHalf->at(9 * MiB - 1), uint8_t(patterned(9 * MiB, 'c').back()));
}

// With lastTime at 0, the first frame only records the time, here 10. At 190 the difference is
// exactly 180 and nothing is released; at 190.5 it is 180.5, so the caches go and lastTime moves
// on.
TEST_F(AndroidZipTest, IdleFramesReleaseTheCachesEvery180Seconds) {
  now_ = 10;
  engine_.runFrame();
  EXPECT_EQ(AndroidZip::lastTime, 10.0f);
  engine::Bytes held = AndroidZip::loadZipFile("cfg", false);
  // Fills the worker's slot and the pending result by hand, so that the release can be checked
  // without running a request.
  AndroidZip::ayncBuffer.getBuffer(100);
  AndroidZip::ayncResultData = AndroidZip::ayncBuffer.bytes_5;

  now_ = 190;  // exactly 180 s: not yet
  engine_.runFrame();
  EXPECT_EQ(AndroidZip::buffer.bytes_5, held);

  now_ = 190.5;
  engine_.runFrame();
  EXPECT_EQ(AndroidZip::lastTime, 190.5f);
  EXPECT_EQ(AndroidZip::buffer.bytes_5, nullptr);
  EXPECT_EQ(AndroidZip::ayncBuffer.bytes_5, nullptr);
  EXPECT_EQ(AndroidZip::ayncResultData, nullptr);
  // Releasing drops only the cache's reference; a caller that still holds the buffer keeps its
  // content.
  EXPECT_EQ(prefix(held, 5), "1.0.7");
  engine::Bytes fresh = AndroidZip::loadZipFile("cfg", false);
  EXPECT_NE(fresh, held);
  EXPECT_EQ(prefix(fresh, 5), "1.0.7");
}

// The delivered buffer has the size of its slot, as in a cached synchronous read, and
// ayncResultData is null afterwards. A size of 0 marks the case that must deliver no buffer.
TEST_F(AndroidZipTest, AsynchronousReadHandsTheWorkerSlotOver) {
  struct Case {
    const char* path;
    std::string content;
    const char* error;
    size_t size;
  } cases[] = {{"src/Lua/Main.lua", "function Main() end\n", "", 5120},
               {"empty", "", "", 5120},
               {"len5120", patterned(5120, 'b'), "", 10240},
               {"missing.lua", "", "error", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::optional<Result> result;
    zip_->unzip(c.path, false, "", recorder(result));
    ASSERT_TRUE(runUntil(result));
    EXPECT_EQ(result->path, c.path);
    EXPECT_EQ(result->error, c.error);
    if (c.size == 0) {
      EXPECT_EQ(result->bytes, nullptr);
    } else {
      ASSERT_TRUE(result->bytes);
      EXPECT_EQ(result->bytes->size(), c.size);
      EXPECT_EQ(prefix(result->bytes, c.content.size()), c.content);
      EXPECT_EQ(AndroidZip::ayncResultData, nullptr);
    }
    // Holds after an error too; otherwise the next case's request would be refused.
    EXPECT_EQ(AndroidZip::state.load(), AndroidZip::STATE_NONE);
  }
}

// A damaged entry must not come back as a buffer: the shared one would still hold the file read
// before it.
TEST_F(AndroidZipTest, ADamagedEntryReadsAsMissingWithAWarning) {
  TempDir damaged;
  writePackage(damaged / "game.apk", {{"assets/ok", patterned(3000)}, {"assets/bad", patterned(3000, 'x')}});
  corruptData(damaged / "game.apk", "assets/bad");
  android::Activity::setPackageResourcePath((damaged / "game.apk").string());
  AndroidZip::init(true);

  // Puts the 3000 bytes of "ok" into the slot that "bad", of equal length, would use, so a wrongly
  // returned buffer would carry the wrong file.
  ASSERT_TRUE(AndroidZip::loadZipFile("ok", false));
  // The length is still reported, so it does not reveal the damage; only reading does.
  EXPECT_EQ(AndroidZip::getFileLength("bad"), 3000);
  EXPECT_EQ(AndroidZip::loadZipFile("bad", false), nullptr);
  EXPECT_EQ(AndroidZip::loadZipFile("bad", true), nullptr);
  std::optional<Result> result;
  zip_->unzip("bad", false, "", recorder(result));
  ASSERT_TRUE(runUntil(result));
  EXPECT_EQ(result->error, "error");
  EXPECT_EQ(result->bytes, nullptr);
  // One warning for each attempt to read: cached, new and asynchronous. Asking for the length adds
  // none.
  EXPECT_EQ(std::count(log_.begin(), log_.end(), "cannot read the packaged file assets/bad: the package is damaged there"), 3);

  android::Activity::setPackageResourcePath((*dir_ / "game.apk").string());
  AndroidZip::init(true);
}

// A refused request gets its completion inside the unzip call, with the path of the request in
// progress rather than its own. This holds both while the worker reads and while a finished result
// waits for a frame.
TEST_F(AndroidZipTest, RequestsWhileBusyAreRefusedWithTheRunningPath) {
  std::optional<Result> first, whileRunning, whileWaiting;
  zip_->unzip("cfg", false, "", recorder(first));
  zip_->unzip("len5119", false, "", recorder(whileRunning));
  ASSERT_TRUE(whileRunning);  // at once, without a frame
  EXPECT_EQ(whileRunning->path, "cfg");
  EXPECT_EQ(whileRunning->error, "state error");
  EXPECT_EQ(whileRunning->bytes, nullptr);

  ASSERT_TRUE(waitForState(AndroidZip::STATE_READ_BUFF_OK));
  zip_->unzip("empty", true, (*dir_ / "x").string(), recorder(whileWaiting));
  ASSERT_TRUE(whileWaiting);
  EXPECT_EQ(whileWaiting->path, "cfg");
  EXPECT_EQ(whileWaiting->error, "state error");
  EXPECT_FALSE(first);
  // The refusal must leave the waiting result untouched, so that the first request still completes
  // below.
  EXPECT_EQ(AndroidZip::state.load(), AndroidZip::STATE_READ_BUFF_OK);

  ASSERT_EQ(log_.size(), 2u);
  // The first refusal races the worker's 30 ms wake-up only in theory.
  EXPECT_EQ(log_[0], "[AndroidZip] unzip state error:1");
  EXPECT_EQ(log_[1], "[AndroidZip] unzip state error:2");

  engine_.runFrame();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->error, "");
  EXPECT_EQ(prefix(first->bytes, 5), "1.0.7");
  // The second refused request asked for a save, and nothing may have been written for it.
  EXPECT_FALSE(std::filesystem::exists(*dir_ / "x"));
}

// The reader must be free again before it calls the completion, or the nested request would be
// refused and logged. The path is read after that request starts, so it must not refer to storage
// that the new request overwrites.
TEST_F(AndroidZipTest, CallbackMayStartTheNextRequest) {
  std::optional<Result> second;
  std::string pathSeenAfterRestart;
  bool firstDone = false;
  zip_->unzip("cfg", false, "", [&](const std::optional<std::string>& path, const std::string& error,
                                    const engine::Bytes&) {
    EXPECT_EQ(error, "");
    zip_->unzip("src/Lua/Main.lua", false, "", recorder(second));
    pathSeenAfterRestart = path.value_or("(none)");  // must not change under the callback
    firstDone = true;
  });
  ASSERT_TRUE(testing_support::runFramesUntil(engine_, [&] { return firstDone; }, 700, 3000));
  EXPECT_EQ(pathSeenAfterRestart, "cfg");
  EXPECT_TRUE(log_.empty());
  ASSERT_TRUE(runUntil(second));
  EXPECT_EQ(second->path, "src/Lua/Main.lua");
  EXPECT_EQ(second->error, "");
  EXPECT_EQ(prefix(second->bytes, 20), "function Main() end\n");
}

// Saving creates missing directories and replaces an older, longer file completely: "cfg" ends
// with 5 bytes and no tail of the previous content. A save path without a directory, or a missing
// entry, gives "error" and leaves no file.
TEST_F(AndroidZipTest, ReadAndSaveWritesTheEntry) {
  TempDir out;
  testing_support::writeFile(out / "old/cfg", "a much longer previous content");
  struct Case {
    const char* path;
    std::string savePath;
    const char* error;
    std::optional<std::string> file;  // content afterwards, none when no file is there
  } cases[] = {{"src/Lua/Main.lua", (out / "new/deeper/Main.lua").string(), "", "function Main() end\n"},
               {"empty", (out / "made/empty").string(), "", ""},
               {"cfg", (out / "old/cfg").string(), "", "1.0.7"},
               {"cfg", "cfg-without-directory", "error", std::nullopt},
               {"missing.lua", (out / "gone/missing.lua").string(), "error", std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.savePath);
    std::optional<Result> result;
    zip_->unzip(c.path, true, c.savePath, recorder(result));
    ASSERT_TRUE(runUntil(result));
    EXPECT_EQ(result->path, c.path);
    EXPECT_EQ(result->error, c.error);
    // A save delivers no buffer even when it succeeds; the file is the result.
    EXPECT_EQ(result->bytes, nullptr);
    ASSERT_EQ(std::filesystem::exists(c.savePath), c.file.has_value());
    if (c.file) {
      EXPECT_EQ(testing_support::readFile(c.savePath), *c.file);
    }
  }
}

}  // namespace
