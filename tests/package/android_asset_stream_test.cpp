// AndroidAssetStream over a real package: reads, forward seeks, the refused operations and the
// assets it cannot open.
#include "package/AndroidAssetStream.h"

#include <gtest/gtest.h>

#include "platform/android/Activity.h"
#include "platform/reader/PackageFixture.h"
#include "support/TestSupport.h"

using namespace package_fixture;
using testing_support::errorOf;
using script::SeekOrigin;

namespace {

// Streams are opened here by bare name on a stored asset of 1000 patterned bytes, inside a package
// built afresh for each test. The constructor registers the package path first, because the stream
// takes a name and no package. Reads and seeks share one position that moves forward only, so the
// calls within a test depend on those before them. Refused calls are recognised by a piece of
// their error text.
class AndroidAssetStreamTest : public ::testing::Test {
 protected:
  // The `true` on data.bin stores it without compression, while packed.txt is left compressed so
  // that opening it can fail.
  AndroidAssetStreamTest() {
    writePackage(dir_ / "game.apk",
                 {{"assets/data.bin", patterned(1000), true}, {"assets/packed.txt", patterned(1000)}});
    android::Activity::setPackageResourcePath((dir_ / "game.apk").string());
  }
  testing_support::TempDir dir_;
};

TEST_F(AndroidAssetStreamTest, ReadsToTheEndAndStaysThere) {
  AndroidAssetStream s("data.bin");
  EXPECT_EQ(s.Length(), 1000);
  EXPECT_TRUE(s.CanRead());
  EXPECT_FALSE(s.CanSeek());
  EXPECT_FALSE(s.CanWrite());
  engine::ByteBuffer buffer(700, 0xEE);
  std::string got;
  // A read may return less than was asked, so the loop goes by the returned count and stops at -1.
  // Each call asks for 600 bytes at offset 100, which exactly fills the 700-byte buffer, and 1000
  // bytes need at least two such reads.
  for (int32_t n; (n = s.Read(buffer, 100, 600)) != -1;) got.append(buffer.begin() + 100, buffer.begin() + 100 + n);
  EXPECT_EQ(got, patterned(1000));
  EXPECT_EQ(buffer[99], 0xEE);  // nothing before offset is written
  EXPECT_EQ(s.Position(), 1000);
  EXPECT_EQ(s.Read(buffer, 0, 10), -1);
  EXPECT_EQ(s.Position(), 1000);
  // 600 + 101 is 701, one past the buffer. The stream is already at its end, so the range is
  // checked before -1 can be returned.
  EXPECT_NE(errorOf([&] { s.Read(buffer, 600, 101); }).find("out of range"), std::string::npos);
  EXPECT_NE(errorOf([&] { s.Read(buffer, -1, 1); }).find("out of range"), std::string::npos);
}

TEST_F(AndroidAssetStreamTest, SeeksOnlyForward) {
  AndroidAssetStream s("data.bin");
  engine::ByteBuffer buffer(100);
  ASSERT_EQ(s.Read(buffer, 0, 100), 100);
  // A seek to the current position is a move of zero and is allowed; 99 would be one byte back.
  EXPECT_EQ(s.Seek(100, SeekOrigin::Begin), 100);
  EXPECT_NE(errorOf([&] { s.Seek(99, SeekOrigin::Begin); }).find("not implemented"), std::string::npos);
  EXPECT_EQ(s.Seek(10, SeekOrigin::Current), 110);
  EXPECT_NE(errorOf([&] { s.Seek(-1, SeekOrigin::Current); }).find("not implemented"), std::string::npos);
  EXPECT_NE(errorOf([&] { s.Seek(0, SeekOrigin::End); }).find("not implemented"), std::string::npos);
  // An origin that is none of the three above moves nothing and returns the position, still 110.
  EXPECT_EQ(s.Seek(5, SeekOrigin(7)), 110);
  EXPECT_EQ(s.Seek(500, SeekOrigin::Begin), 500);
  // Shows that the skip consumed the asset's data and did not just change the number: the next
  // byte is the one at index 500.
  ASSERT_EQ(s.Read(buffer, 0, 1), 1);
  EXPECT_EQ(buffer[0], uint8_t(patterned(1000)[500]));
  // A skip past the end moves as far as the asset goes.
  EXPECT_EQ(s.Seek(5000, SeekOrigin::Current), 1000);
}

TEST_F(AndroidAssetStreamTest, RefusesWhatAForwardOnlyStreamCannotDo) {
  AndroidAssetStream s("data.bin");
  engine::ByteBuffer buffer(4);
  const std::function<void()> refused[] = {[&] { s.setPosition(0); }, [&] { s.SetLength(1); },
                                           [&] { s.Write(buffer, 0, 1); }, [&] { s.Flush(); }};
  for (const auto& f : refused) EXPECT_NE(errorOf(f).find("is not implemented"), std::string::npos);
  // None of the refused calls may have moved the stream.
  EXPECT_EQ(s.Position(), 0);
  // Closing and then disposing must not raise an error; afterwards a read reports the closed
  // stream.
  s.Close();
  s.Dispose();
  EXPECT_FALSE(s.CanRead());
  EXPECT_NE(errorOf([&] { s.Read(buffer, 0, 1); }).find("closed"), std::string::npos);
}

TEST_F(AndroidAssetStreamTest, AssetsWithoutADescriptorCannotBeOpened) {
  EXPECT_NE(errorOf([] { AndroidAssetStream("packed.txt"); }).find("compressed"), std::string::npos);
  EXPECT_NE(errorOf([] { AndroidAssetStream("missing"); }).find("file not found"), std::string::npos);
  // Names are relative to the package's assets folder, so one that repeats the folder finds
  // nothing.
  EXPECT_NE(errorOf([] { AndroidAssetStream("assets/data.bin"); }).find("file not found"), std::string::npos);
}

}  // namespace
