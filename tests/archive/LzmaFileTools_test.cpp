/*
 * Tests the file side of LZMA: packing a file, unpacking it, and telling packed files from plain
 * ones by their first five bytes. The tests fix two kinds of failure: input of the wrong kind is
 * refused with a log line, while a missing or damaged file throws HostError. Neither kind may
 * leave an output file where the tests look for one.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "archive/LZMA.h"
#include "archive/LzmaTestData.h"
#include "archive/SevenZipHelper.h"
#include "platform/engine/HostError.h"
#include "support/TestSupport.h"

namespace {

using engine::ByteBuffer;
using engine::FixedBuffer;
using namespace archive_test;
namespace fs = std::filesystem;

engine::Bytes fileBytes(const fs::path& path) {
  std::string s = testing_support::readFile(path);
  return std::make_shared<FixedBuffer>(s.begin(), s.end());
}

TEST(LzmaFileTools, CompressAndDecompressFiles) {
  testing_support::TempDir dir;
  ByteBuffer text = luaText(100000);
  std::string plain(text.begin(), text.end());
  testing_support::writeFile(dir / "in.lua", plain);
  LZMA::CompressFileLZMA((dir / "in.lua").string(), (dir / "in.lzma").string());

  engine::Bytes packed = fileBytes(dir / "in.lzma");
  // The header starts with the LZMA properties byte and the dictionary size, low byte first: 00 00
  // 40 00 is 0x00400000, or 4 MiB.
  EXPECT_EQ(ByteBuffer(packed->begin(), packed->begin() + 5), (ByteBuffer{0x5D, 0x00, 0x00, 0x40, 0x00}));
  EXPECT_TRUE(LZMA::isCompress((dir / "in.lzma").string()));
  EXPECT_FALSE(LZMA::isCompress((dir / "in.lua").string()));

  LZMA::DecompressFileLZMA((dir / "in.lzma").string(), (dir / "out.lua").string());
  EXPECT_EQ(testing_support::readFile(dir / "out.lua"), plain);
  EXPECT_EQ(*LZMA::DecompressBytes(packed), text);
  EXPECT_EQ(LZMA::DecompressString(packed), plain);

  // Without the marker the input comes back as it is.
  engine::Bytes raw = std::make_shared<FixedBuffer>(text);
  // This compares the pointers, so the very same buffer must come back, not a copy of it.
  EXPECT_EQ(LZMA::DecompressBytes(raw), raw);
  EXPECT_EQ(LZMA::DecompressString(raw), plain);
  EXPECT_EQ(LZMA::DecompressBytes(nullptr), nullptr);
}

TEST(LzmaFileTools, RefusesWrongInputAndLeavesOutFileAbsent) {
  testing_support::TempDir dir;
  testing_support::writeFile(dir / "plain.txt", "just text");
  LZMA::CompressFileLZMA((dir / "plain.txt").string(), (dir / "tool.lzma").string());
  // The helper's containers start with another marker, so the file tool must refuse them although
  // they are LZMA too.
  ByteBuffer helper = *SevenZipHelper::Compress(ByteBuffer{'a', 'b'});
  testing_support::writeFile(dir / "helper.lzma", std::string(helper.begin(), helper.end()));

  using Tool = void (*)(const std::string&, const std::string&);
  // Each refused call must return normally and log the input's path followed by this message.
  struct Case {
    Tool tool;
    const char* in;
    const char* message;
  } cases[] = {
      {&LZMA::CompressFileLZMA, "tool.lzma", " 文件已经压缩过了"},
      {&LZMA::DecompressFileLZMA, "plain.txt", " 不是压缩文件"},
      {&LZMA::DecompressFileLZMA, "helper.lzma", " 不是压缩文件"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    LogCapture log;
    std::string in = (dir / c.in).string();
    c.tool(in, (dir / "out").string());
    EXPECT_TRUE(log.contains(in + c.message));
    // The cases share one folder, so an output file left by one would also fail those after it.
    EXPECT_FALSE(fs::exists(dir / "out"));
  }
}

TEST(LzmaFileTools, MissingOrDamagedInputIsAnError) {
  testing_support::TempDir dir;
  std::string missing = (dir / "missing").string();
  EXPECT_THROW(LZMA::CompressFileLZMA(missing, (dir / "out").string()), engine::HostError);
  EXPECT_THROW(LZMA::DecompressFileLZMA(missing, (dir / "out").string()), engine::HostError);
  // Asking about a missing file throws as well; it does not count as "not compressed".
  EXPECT_THROW(LZMA::isCompress(missing), engine::HostError);

  // The whole five-byte marker and one of the eight length bytes: enough to pass as a packed file,
  // too short to decode. The size 6 is given because the text holds zero bytes, at which a plain C
  // string would end.
  testing_support::writeFile(dir / "short.lzma", std::string("\x5D\x00\x00\x40\x00\x01", 6));
  EXPECT_THROW(LZMA::DecompressFileLZMA((dir / "short.lzma").string(), (dir / "out").string()), engine::HostError);
  EXPECT_FALSE(fs::exists(dir / "out"));
}

}  // namespace
