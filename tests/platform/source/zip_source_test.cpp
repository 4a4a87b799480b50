// The package zip read with zlib alone, against archives made by Info-ZIP's zip: stored and deflated
// entries whole, in pieces and after skips, zip64 and commented archives, and each kind of archive
// the reader must refuse with its reason.
#include "platform/source/ZipSource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "support/TestSupport.h"

using namespace testing_support;

namespace {

// Bytes that deflate only so far: several input chunks of compressed data.
std::string mixedBytes(size_t n) {
  std::mt19937 random(7);
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i % 3 ? 'a' + i % 7 : random() & 0xFF);
  return s;
}

std::string readAll(source::EntryStream& stream, size_t piece) {
  std::string out;
  std::vector<uint8_t> buffer(piece);
  while (size_t n = stream.read(buffer.data(), piece)) out.append(reinterpret_cast<char*>(buffer.data()), n);
  return out;
}

class ZipSourceTest : public ::testing::Test {
 protected:
  // An archive of dir's files made by `zip OPTIONS`, whose entries are the files' names.
  std::string makeZip(const std::string& name, const std::string& options, const std::vector<std::string>& files) {
    std::string list;
    for (const auto& f : files) list += " " + shellQuote(f);
    const std::string path = (dir / name).string();
    EXPECT_EQ(run("cd " + shellQuote(dir.str()) + " && zip -q " + options + " " + shellQuote(path) + list), 0);
    return path;
  }
  TempDir dir;
  std::string big = mixedBytes(300000);
};

TEST_F(ZipSourceTest, ReadsStoredDeflatedZip64AndCommentedArchivesWholeInPiecesAndAfterSkips) {
  writeFile(dir / "big", big);
  writeFile(dir / "small", "hello");
  writeFile(dir / "empty", "");
  writeFile(dir / "comment", "PK\x05\x06 a stray end record in the comment");
  struct Case {
    const char* name;
    std::string options;
  };
  const std::vector<Case> cases = {{"deflated.zip", ""}, {"stored.zip", "-0"}, {"zip64.zip", "-fz"},
                                   {"commented.zip", "-z <comment"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto zip = source::ZipSource::open(makeZip(c.name, c.options, {"big", "small", "empty"}));
    const bool stored = c.options == "-0";
    ASSERT_TRUE(zip->find("big"));
    EXPECT_EQ(zip->find("big")->size, int64_t(big.size()));
    EXPECT_EQ(zip->find("big")->stored, stored);
    EXPECT_FALSE(zip->find("missing"));
    EXPECT_EQ(readAll(*zip->openEntry("big"), 70001), big);
    EXPECT_EQ(readAll(*zip->openEntry("big"), 1 << 20), big);
    EXPECT_EQ(readAll(*zip->openEntry("small"), 2), "hello");
    EXPECT_EQ(readAll(*zip->openEntry("empty"), 16), "");
    auto skipped = zip->openEntry("big");
    skipped->skip(123457);
    EXPECT_EQ(readAll(*skipped, 4096), big.substr(123457));
  }
}

TEST_F(ZipSourceTest, RefusesWhatItCannotReadWithTheReason) {
  writeFile(dir / "big", big);
  writeFile(dir / "text", std::string(5000, 't'));
  const std::string good = makeZip("good.zip", "", {"big"});
  const std::string bytes = readFile(good);
  const size_t central = bytes.rfind("PK\x01\x02");
  const size_t end = bytes.rfind("PK\x05\x06");

  std::string cut = bytes.substr(0, central);  // the directory and end record gone
  writeFile(dir / "cut.zip", cut);
  std::string counted = bytes;  // the end record claims 60,000 entries
  counted[end + 10] = char(0x60), counted[end + 11] = char(0xEA);
  writeFile(dir / "counted.zip", counted);
  std::string garbled = bytes;  // deflated data overwritten in the middle
  for (size_t i = 1000; i < 1400; ++i) garbled[i] = char(0xFF);
  writeFile(dir / "garbled.zip", garbled);
  std::string flipped = bytes;  // one bit of the data: decodes, but not to the stored CRC
  flipped[bytes.find("big") + 3 + 50000] ^= 0x01;
  writeFile(dir / "flipped.zip", flipped);
  std::string shortData = bytes;  // the directory says the data ends 100 bytes early
  uint32_t compressed;
  std::memcpy(&compressed, &shortData[central + 20], 4);
  compressed -= 100;
  std::memcpy(&shortData[central + 20], &compressed, 4);
  writeFile(dir / "short.zip", shortData);
  writeFile(dir / "plain.txt", "not a zip at all, though longer than an end record");

  struct Case {
    std::string path;
    std::string entry;  // empty: opening the archive fails
    std::string reason;
  };
  const std::vector<Case> cases = {
      {(dir / "cut.zip").string(), "", "Not a zip archive"},
      {(dir / "plain.txt").string(), "", "Not a zip archive"},
      {(dir / "missing.zip").string(), "", "No such file or directory"},
      {(dir / "counted.zip").string(), "", "Zip archive inconsistent"},
      {(dir / "garbled.zip").string(), "big", "Compression error"},
      {(dir / "flipped.zip").string(), "big", "CRC error"},
      {(dir / "short.zip").string(), "big", "Premature end of file"},
      {makeZip("bzip2.zip", "-Z bzip2", {"text"}), "text", "Compression method not supported"},
      {makeZip("locked.zip", "-P secret", {"text"}), "text", "No password provided"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    try {
      auto zip = source::ZipSource::open(c.path);
      ASSERT_FALSE(c.entry.empty()) << "opened";
      readAll(*zip->openEntry(c.entry), 8192);
      ADD_FAILURE() << "read without an error";
    } catch (const source::SourceError& e) {
      EXPECT_EQ(e.reason(), c.reason) << e.what();
    }
  }
}

TEST_F(ZipSourceTest, ThreadsReadOneArchiveAtOnce) {
  writeFile(dir / "big", big);
  writeFile(dir / "small", "hello");
  auto zip = source::ZipSource::open(makeZip("both.zip", "", {"big", "small"}));
  std::vector<std::thread> threads;
  std::vector<int> good(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i) good[size_t(t)] += readAll(*zip->openEntry(t % 2 ? "big" : "small"), 9000) == (t % 2 ? big : "hello");
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(good, std::vector<int>(4, 5));
}

}  // namespace
