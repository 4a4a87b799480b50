/*
 * Checks the asset reader against packages written to disk for each test. The reader's functions
 * take an entry name but no package handle, so the current package is state shared by the whole
 * process: setup picks it, and the length, existence and load calls then answer from it. A test
 * that damages or replaces the package therefore runs setup again before it asks anything. The
 * cases cover plain reads, damaged and oversized entries, a failed setup, and use from two
 * threads.
 */
#include "platform/reader/PackageReader.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/reader/PackageFixture.h"
#include "support/TestSupport.h"

using namespace package_fixture;
using testing_support::TempDir;

namespace {

// Returns the buffer with eight fill bytes beyond count, so an expected text ending in ########
// also shows that nothing was written past count. A count of 5 on main.lua gives 13 bytes: print
// and the eight marks. Just the result -1 becomes <failed>.
std::string load(const std::string& entry, int32_t count, char fill = '#') {
  std::string out(size_t(count) + 8, fill);
  int32_t result = reader::loadAsset(entry.c_str(), reinterpret_cast<uint8_t*>(out.data()), count);
  return result == -1 ? "<failed>" : out;
}

class PackageReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writePackage(package_, {{"assets/main.lua", "print('hello')\n"},
                            {"assets/stored.txt", patterned(3000), true},
                            {"assets/big.bin", patterned(300000)},
                            {"assets/empty", ""},
                            {"assets/dir/", ""}});
    ASSERT_EQ(reader::SetupAssetManager(package_.c_str()), 0);
  }
  // Must stay ahead of package_, whose initializer builds its path from it.
  TempDir dir_;
  std::filesystem::path package_ = dir_ / "game.apk";
};

// Existence has to agree with the length: the empty entry has length 0 and exists, while a
// directory entry, though written to the package, gives -1 like a missing one. Names are matched
// in full, so main.lua without its folder is not found.
TEST_F(PackageReaderTest, AnswersForEntriesOfThePackage) {
  struct Case {
    const char* entry;
    int32_t length;
  } cases[] = {{"assets/main.lua", 15},   {"assets/stored.txt", 3000}, {"assets/big.bin", 300000},
               {"assets/empty", 0},       {"assets/missing", -1},      {"main.lua", -1},
               {"assets/dir/", -1},       {"", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(reader::getAssetLength(c.entry), c.length);
    EXPECT_EQ(reader::existsAsset(c.entry) != 0, c.length >= 0);
  }
  EXPECT_EQ(reader::getAssetLength(nullptr), -1);
  EXPECT_EQ(reader::existsAsset(nullptr), 0);
}

TEST_F(PackageReaderTest, CopiesTheFirstCountBytesAndLeavesTheRest) {
  EXPECT_EQ(load("assets/main.lua", 15), "print('hello')\n########");
  EXPECT_EQ(load("assets/main.lua", 5), "print########");
  EXPECT_EQ(load("assets/stored.txt", 3000), patterned(3000) + "########");
  EXPECT_EQ(load("assets/big.bin", 300000), patterned(300000) + "########");
  EXPECT_EQ(load("assets/empty", 0), "########");
  EXPECT_EQ(load("assets/missing", 4), "<failed>");
  EXPECT_EQ(reader::loadAsset("assets/main.lua", nullptr, 4), -1);
}

TEST_F(PackageReaderTest, DamagedEntriesFailWithoutHarm) {
  // Claims more bytes than the entry holds: the real content arrives, the call reports failure.
  patchUncompressedSize(package_, "assets/main.lua", 40);
  // Overwrites part of the compressed data and leaves the headers alone, so the entry still
  // records 300000 bytes and the failure has to come from reading it.
  corruptData(package_, "assets/big.bin");
  ASSERT_EQ(reader::SetupAssetManager(package_.c_str()), 0);
  ASSERT_EQ(reader::getAssetLength("assets/main.lua"), 40);
  std::string out(48, '#');
  EXPECT_EQ(reader::loadAsset("assets/main.lua", reinterpret_cast<uint8_t*>(out.data()), 40), -1);
  EXPECT_EQ(out.substr(40), "########");

  std::string big(300008, '#');
  EXPECT_EQ(reader::loadAsset("assets/big.bin", reinterpret_cast<uint8_t*>(big.data()), 300000), -1);
  EXPECT_EQ(big.substr(300000), "########");
  // Other entries still read.
  EXPECT_EQ(load("assets/stored.txt", 3000), patterned(3000) + "########");
}

// 0x80000000 is 2147483648, one more than an int32_t length can hold. The entry has to count as
// absent rather than show a negative or wrapped length, and its neighbours keep working.
TEST_F(PackageReaderTest, EntriesBeyondInt32AreAbsent) {
  patchUncompressedSize(package_, "assets/stored.txt", 0x80000000u);
  ASSERT_EQ(reader::SetupAssetManager(package_.c_str()), 0);
  EXPECT_EQ(reader::getAssetLength("assets/stored.txt"), -1);
  EXPECT_EQ(reader::existsAsset("assets/stored.txt"), 0);
  EXPECT_EQ(reader::getAssetLength("assets/main.lua"), 15);
}

// SetUp has already opened a good package, so these checks also show that a failed setup drops the
// earlier package instead of going on answering from it.
TEST_F(PackageReaderTest, UnreadablePackageAnswersForNothing) {
  testing_support::writeFile(dir_ / "broken.apk", "not a zip at all");
  for (std::filesystem::path bad : {dir_ / "broken.apk", dir_ / "absent.apk"}) {
    SCOPED_TRACE(bad.string());
    EXPECT_EQ(reader::SetupAssetManager(bad.c_str()), -1);
    EXPECT_EQ(reader::existsAsset("assets/main.lua"), 0);
    EXPECT_EQ(reader::getAssetLength("assets/main.lua"), -1);
    EXPECT_EQ(load("assets/main.lua", 15), "<failed>");
  }
  EXPECT_EQ(reader::SetupAssetManager(nullptr), -1);
}

TEST_F(PackageReaderTest, ReSetupSwitchesEveryThreadToTheNewPackage) {
  auto other = dir_ / "other.apk";
  writePackage(other, {{"assets/main.lua", "return 2"}, {"assets/only-here", "x"}});
  std::string before, after;
  std::thread worker([&] {
    // Reading before the switch makes this thread use the old package first, so anything it kept
    // from that package would show up in the second read.
    before = load("assets/main.lua", 15);
    ASSERT_EQ(reader::SetupAssetManager(other.c_str()), 0);
    after = load("assets/main.lua", 8);
  });
  worker.join();
  EXPECT_EQ(before, "print('hello')\n########");
  EXPECT_EQ(after, "return 2########");
  EXPECT_EQ(load("assets/main.lua", 8), "return 2########");
  EXPECT_EQ(reader::existsAsset("assets/stored.txt"), 0);
  EXPECT_EQ(reader::getAssetLength("assets/only-here"), 1);
}

TEST_F(PackageReaderTest, ReadsFromTwoThreadsAtOnce) {
  const std::string small = "print('hello')\n";
  const std::string big = patterned(300000);
  auto reads = [&](const char* entry, const std::string& expected, int rounds) {
    std::vector<uint8_t> buf(expected.size());
    int bad = 0;
    for (int i = 0; i < rounds; ++i) {
      int32_t length = reader::getAssetLength(entry);
      if (length != int32_t(expected.size()) || reader::loadAsset(entry, buf.data(), length) != length ||
          std::string(buf.begin(), buf.end()) != expected)
        ++bad;
    }
    return bad;
  };
  // Starts at -1 so that a worker that never stored its count cannot pass for one without bad
  // rounds. Each call of reads has its own buffer, and the results are compared after the join.
  int badWorker = -1;
  std::thread worker([&] { badWorker = reads("assets/big.bin", big, 40); });
  int badMain = reads("assets/main.lua", small, 2000);
  worker.join();
  EXPECT_EQ(badMain, 0);
  EXPECT_EQ(badWorker, 0);
}

// The package comes from the zip command, which must be installed. Its -r option also writes
// directory entries, so assets/src/Lua/ is in the package and still has to be reported as absent.
TEST(PackageReaderToolTest, ReadsAPackageMadeByInfoZip) {
  TempDir dir;
  testing_support::writeFile(dir / "assets/src/Lua/Main.lua", "function Main() end\n");
  testing_support::writeFile(dir / "assets/cfg", "1.0.3");
  ASSERT_EQ(testing_support::run("cd " + testing_support::shellQuote(dir.str()) + " && zip -qr game.apk assets"), 0);
  ASSERT_EQ(reader::SetupAssetManager((dir / "game.apk").c_str()), 0);
  EXPECT_EQ(reader::getAssetLength("assets/cfg"), 5);
  EXPECT_EQ(reader::existsAsset("assets/src/Lua/"), 0);
  EXPECT_EQ(load("assets/src/Lua/Main.lua", 20), "function Main() end\n########");
}

}  // namespace
