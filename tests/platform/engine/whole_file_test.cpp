/*
 * Each test opens a path and reads it whole, checking the status, the bytes and the size limit.
 * Opening does not throw for a bad path: the status and a reason tell what happened, and reading
 * then returns false. Files under /proc cover the case where the reported length cannot be relied
 * on.
 */
#include "platform/engine/WholeFile.h"

#include <gtest/gtest.h>

#include <string>

#include "support/TestSupport.h"

namespace {

using engine::WholeFile;
using Status = WholeFile::Status;
using testing_support::TempDir;

std::string text(const engine::ByteBuffer& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(WholeFileTest, OpeningTellsAbsentFromNoPlainFileAndReadsTheRest) {
  TempDir dir;
  testing_support::writeFile(dir / "a.txt", "hello");
  struct Case {
    std::string path;
    Status status;
  };
  const Case cases[] = {
      {(dir / "a.txt").string(), Status::OPEN},
      {(dir / "missing.txt").string(), Status::ABSENT},
      {(dir / "a.txt/below").string(), Status::ABSENT},  // a plain file where a directory should be
      {dir.str(), Status::NOT_A_FILE},
  };
  for (const Case& c : cases) {
    WholeFile file(c.path);
    // The leftover byte shows that a read replaces the buffer's content on success and empties it
    // on failure.
    engine::ByteBuffer bytes{'x'};
    const bool read = file.readAll(bytes, UINT64_MAX);
    EXPECT_EQ(file.status(), c.status) << c.path;
    EXPECT_EQ(read, c.status == Status::OPEN) << c.path;
    EXPECT_EQ(text(bytes), read ? "hello" : "") << c.path;
    if (!read) {
      EXPECT_FALSE(file.reason().empty());
    }
  }
}

TEST(WholeFileTest, ReadsPastAReportedLengthOfNoneAndStopsAtTheLimit) {
  // procfs reports a length of 0 for content it makes on reading.
  WholeFile status("/proc/self/status");
  ASSERT_TRUE(status.open());
  EXPECT_EQ(status.length(), 0u);
  engine::ByteBuffer bytes;
  ASSERT_TRUE(status.readAll(bytes, UINT64_MAX));
  EXPECT_NE(text(bytes).find("Name:"), std::string::npos);

  TempDir dir;
  testing_support::writeFile(dir / "ten", "0123456789");
  // The limit is inclusive: ten bytes pass a limit of 10, and a limit of 9 refuses them.
  for (uint64_t limit : {9u, 10u}) {
    WholeFile file((dir / "ten").string());
    EXPECT_EQ(file.readAll(bytes, limit), limit == 10) << limit;
    EXPECT_EQ(file.tooLarge(), limit == 9) << limit;
  }
  WholeFile proc("/proc/self/status");
  // The reported length is 0, so the limit can be enforced only while bytes arrive.
  EXPECT_FALSE(proc.readAll(bytes, 4)) << "a growing read stops at the limit too";
  EXPECT_TRUE(proc.tooLarge());

  WholeFile into((dir / "ten").string());
  // The array is exactly as long as the file.
  uint8_t raw[10] = {};
  ASSERT_TRUE(into.readInto(raw));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(raw), 10), "0123456789");
}

}  // namespace
