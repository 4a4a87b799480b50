/*
 * Writes bundles in memory, opens them with BF and checks that the inner files come back with the
 * same names, order and bytes. The fixture holds the files and installs the LZMA callbacks, which
 * are shared by all BF objects and must be set before a bundle that needs them is opened.
 * expectFiles checks a successful open, and failure turns a HostError into its message. The later
 * tests change single numbers at computed positions, or cut and damage the bytes, so they depend
 * on the exact header layout the writers produce.
 */
#include <gtest/gtest.h>

#include "archive/SevenZipHelper.h"
#include "bundle/BF.h"
#include "bundle/writer/Container.h"
#include "bundle/writer/ContainerBytes.h"
#include "bundle/writer/ContainerSamples.h"
#include "platform/engine/HostError.h"
#include "support/TestSupport.h"

namespace {

using namespace bundle_writer;

// The letter ú eight times in UTF-8, two bytes each, so this signature is 16 bytes long.
const std::string kAccented = "\xC3\xBA\xC3\xBA\xC3\xBA\xC3\xBA\xC3\xBA\xC3\xBA\xC3\xBA\xC3\xBA";

// The shipped wiring: both callbacks are the project's LZMA stream decoders.
class BundleContainer : public ::testing::Test {
 protected:
  // The callbacks are static members of BF, so they are set anew for each test, and a test may
  // replace them freely.
  void SetUp() override {
    BF::StreamDecompress = [](std::shared_ptr<engine::MemoryStream> in) { return SevenZipHelper::StreamDecompress(*in); };
    BF::StreamDecompressSize = [](std::shared_ptr<engine::MemoryStream> in, int64_t size) {
      return SevenZipHelper::StreamDecompress(*in, size);
    };
  }
  // Clearing them also drops the lambda of the level-count test, which refers to a local variable
  // of that test.
  void TearDown() override {
    BF::StreamDecompress = nullptr;
    BF::StreamDecompressSize = nullptr;
  }

  // Together 199,000 bytes. A 128 KiB block ends at 131,072, inside the first file, so reading
  // that file has to join two blocks. The empty entry must still be listed.
  std::vector<InnerFile> files = {
      {"CAB-4f2a91", gameLikeData(150000, 21)},
      {"CAB-4f2a91.resS", randomBytes(9000, 22)},
      {"empty", {}},
      {"CAB-77", gameLikeData(40000, 23)},
  };

  void expectFiles(const BF& bf, const std::string& what) {
    // A wrong count leaves this helper before the loop could index past the list, but the calling
    // test carries on.
    ASSERT_EQ(bf.MemoryAssetsFileList.size(), files.size()) << what;
    for (size_t i = 0; i < files.size(); ++i) {
      const MemoryAssetsFile& f = bf.MemoryAssetsFileList[i];
      EXPECT_EQ(f.fileName, files[i].name) << what;
      // Streams must be handed over at their start, ready for the next reader.
      EXPECT_EQ(f.memStream->position(), 0) << what;
      EXPECT_TRUE(*f.memStream->toArray() == files[i].bytes) << what << ": " << f.fileName;
    }
  }

  // Only HostError is turned into text; any other exception escapes and fails the test. Callers
  // search for a part of the message, or compare with "no error".
  static std::string failure(const engine::ByteBuffer& bytes) {
    try {
      BF bf(bytes);
    } catch (const engine::HostError& e) {
      return e.what();
    }
    return "no error";
  }
};

TEST_F(BundleContainer, Format6InEveryCompression) {
  // The codec of the blocks-info and the flags of the data blocks are set separately, so the rows
  // mix compressed and stored parts. No row sets the version texts, which is why one pair is
  // expected for all of them.
  struct Case {
    const char* what;
    Format6 options;
  } cases[] = {
      {"LZ4", {}},
      {"LZ4 high compression, flags 3", {.infoCodec = kLz4HC, .blockFlags = {kLz4HC}}},
      {"LZMA", {.infoCodec = kLzma, .blockFlags = {kLzma}}},
      {"stored", {.infoCodec = kStored, .blockFlags = {kStored}}},
      {"flags 4 copies", {.infoCodec = 4, .blockFlags = {4}}},
      {"mixed small blocks", {.blockSize = 10000, .blockFlags = {kLz4, kLz4HC, kStored, kLzma, 4, kLz4}}},
      {"blocks-info at the end", {.infoAtEnd = true, .blockSize = 50000}},
      {"blocks-info at the end, LZMA", {.infoCodec = kLzma, .infoAtEnd = true, .blockFlags = {kLzma}}},
      {"QuarnRaw pads", {.signature = "QuarnRaw", .infoAtEnd = true}},
      {"QuarnWeb pads", {.signature = "QuarnWeb", .infoCodec = kStored}},
      {"eight-ú pads", {.signature = kAccented, .blockFlags = {kLzma}}},
  };
  for (const Case& c : cases) {
    BF bf(writeFormat6(files, c.options));
    EXPECT_EQ(bf.format, 6) << c.what;
    EXPECT_EQ(bf.versionPlayer, "5.x.x") << c.what;
    EXPECT_EQ(bf.versionEngine, "2017.4.3f1") << c.what;
    expectFiles(bf, c.what);
  }
}

TEST_F(BundleContainer, RawFormat6HasOneByteMoreAfterTheFlags) {
  Format6 fs{.infoCodec = kStored};
  Format6 raw = fs;
  raw.signature = "QuarnRaw";
  engine::ByteBuffer a = writeFormat6(files, fs), b = writeFormat6(files, raw);
  // 8 + 4 + 6 + 11 + 20 = 49, counting a terminating zero for each of the three texts. The 20 are
  // one 64-bit and three 32-bit numbers, the flags last.
  size_t flagsEnd = 8 + 4 + 6 + 11 + 20;  // signature, format, both versions, header numbers
  ASSERT_EQ(b.size(), a.size() + 2);      // one more signature letter, one padding byte
  // From there on the bodies are identical, only shifted: byte 49 of the first equals byte 51 of
  // the second.
  EXPECT_TRUE(std::equal(a.begin() + static_cast<long>(flagsEnd), a.end(), b.begin() + static_cast<long>(flagsEnd) + 2));
  expectFiles(BF(a), "QuarnFS");
  expectFiles(BF(b), "QuarnRaw");

  // The same body under the other signature is misread: the padding byte is taken from the info.
  engine::ByteBuffer asRaw = a;
  // "FS" becomes "Ra" in place and the inserted "w" pushes the terminating zero along, so the
  // signature stays properly ended while no padding byte is added.
  asRaw[5] = 'R';
  asRaw[6] = 'a';
  asRaw.insert(asRaw.begin() + 7, 'w');  // "QuarnRaw" with the QuarnFS body
  EXPECT_NE(failure(asRaw), "no error");
}

TEST_F(BundleContainer, LevelTableBundles) {
  // Format 7 does give files under these two signatures, unlike the QuarnFS header with format 7
  // tested further down.
  struct Case {
    const char* what;
    LevelTable options;
  } cases[] = {
      {"QuarnWeb format 3", {}},
      {"QuarnWeb several levels", {.levelCount = 3}},
      {"eight-ú format 5", {.signature = kAccented, .format = 5}},
      {"QuarnRaw format 3", {.signature = "QuarnRaw"}},
      {"QuarnRaw format 7", {.signature = "QuarnRaw", .format = 7}},
      {"QuarnWeb format 7", {.format = 7}},
  };
  for (const Case& c : cases) {
    BF bf(writeLevelTable(files, c.options));
    EXPECT_EQ(bf.format, c.options.format) << c.what;
    EXPECT_EQ(bf.versionEngine, "5.6.4p2") << c.what;
    expectFiles(bf, c.what);
  }
}

TEST_F(BundleContainer, LevelCountBelowOnePassesNothingToTheDecompressor) {
  for (int32_t levels : {0, -1, INT32_MIN}) {
    // -1 is no possible stream length, so the check also fails if the callback is not called at
    // all.
    int64_t given = -1;
    BF::StreamDecompress = [&](std::shared_ptr<engine::MemoryStream> in) {
      // The lambda refers to given, so it may run only while this pass of the loop is alive; each
      // pass installs a new one.
      given = in->length();
      return std::make_shared<engine::MemoryStream>(engine::ByteBuffer{0, 0, 0, 0});  // no entries
    };
    BF bf(writeLevelTable(files, {.levelCount = levels}));
    EXPECT_EQ(given, 0) << levels;
    EXPECT_TRUE(bf.MemoryAssetsFileList.empty()) << levels;
  }
}

// The blocks' buffer is not zero-filled before decoding, yet what an LZ4 block leaves untouched (a
// match at distance 0, the rest after input that ends early) must read as zero.
TEST_F(BundleContainer, BytesAnLz4BlockLeavesUntouchedAreZero) {
  // The token 0x10 means one literal and a match of the minimum 4 bytes. 'A' goes to position 0,
  // the match at distance 0 covers 1 to 4, and the second token puts 'B' at 5. The input ends
  // there, leaving 6 to 1499 unwritten.
  const engine::ByteBuffer block = {0x10, 'A', 0x00, 0x00, 0x10, 'B'};  // 'A', 4 bytes onto themselves, 'B'
  const int32_t size = 1500;
  ContainerBytes info;
  // One block row holds the unpacked size 1500, the packed size 6 and the flags; the entry after
  // it claims all 1500 bytes as one file.
  info.bytes(engine::ByteBuffer(16, 0)).i32(1).i32(size).i32(static_cast<int32_t>(block.size())).u16(kLz4);
  info.i32(1).i64(0).i64(size).u32(4).text("gaps");
  ContainerBytes bundle;
  bundle.text("QuarnFS").i32(6).text("5.x.x").text("2017.4.3f1");
  // The blocks-info is stored, so its packed and unpacked sizes are the same number.
  bundle.i64(0).i32(static_cast<int32_t>(info.size())).i32(static_cast<int32_t>(info.size())).u32(kStored);
  bundle.bytes(info.out).bytes(block);

  BF bf(bundle.out);
  ASSERT_EQ(bf.MemoryAssetsFileList.size(), 1u);
  engine::ByteBuffer expected(size, 0);
  expected[0] = 'A';
  expected[5] = 'B';
  EXPECT_TRUE(*bf.MemoryAssetsFileList[0].memStream->toArray() == expected);
}

// Negative counts of directory entries, blocks and inner files stand for none, as counted loops read them.
TEST_F(BundleContainer, NegativeCountsListNothing) {
  // The QuarnRaw form keeps its directory uncompressed, so a number in it can be overwritten in
  // place.
  engine::ByteBuffer raw = writeLevelTable(files, {.signature = "QuarnRaw"});
  ContainerBytes dir;
  dir.out = raw;
  // The sum is 51: 39 bytes up to the level count, 4 for the count itself and 8 for its single
  // level.
  dir.patch(9 + 4 + 6 + 8 + 4 + 8 + 4 + 8, int32_t{-3});  // after the one level: the directory's count
  EXPECT_TRUE(BF(dir.out).MemoryAssetsFileList.empty());

  const size_t blockCount = 8 + 4 + 6 + 11 + 20 + 16;
  ContainerBytes none;
  none.text("QuarnFS").i32(6).text("5.x.x").text("2017.4.3f1");
  // 24 is the whole blocks-info: 16 bytes, then the block count -1 and the entry count -7.
  none.i64(0).i32(24).i32(24).u32(kStored).bytes(engine::ByteBuffer(16, 0)).i32(-1).i32(-7);
  // Confirms that the block count sits at 65 and that the entry count follows it directly, with no
  // block rows between.
  ASSERT_EQ(none.size(), blockCount + 8);
  EXPECT_TRUE(BF(none.out).MemoryAssetsFileList.empty());
}

TEST_F(BundleContainer, UnknownSignaturesGiveNoFilesWithoutFailing) {
  engine::ByteBuffer web = writeLevelTable(files, {.signature = kAccented});
  // Eight bytes FA (the same letters in a single-byte code) are not the signature.
  engine::ByteBuffer latin1(web.begin() + 8, web.end());
  // Eight of the 16 signature bytes were dropped and the other eight are overwritten here; the
  // rest of the bundle is still a readable one. Only the signature can be the cause of the empty
  // list.
  std::fill(latin1.begin(), latin1.begin() + 8, 0xFA);
  BF notAccented(latin1);
  EXPECT_TRUE(notAccented.MemoryAssetsFileList.empty());
  EXPECT_EQ(notAccented.format, 0);

  BF other(engine::ByteBuffer{'Q', 'u', 'a', 'r', 'n', 'X', 0, 1, 2, 3});
  EXPECT_TRUE(other.MemoryAssetsFileList.empty());
  BF empty(engine::ByteBuffer{});
  EXPECT_TRUE(empty.MemoryAssetsFileList.empty());

  // The header is read before the format is judged, so the format and both version texts are
  // filled in even though no files follow.
  ContainerBytes fs7;
  fs7.text("QuarnFS").i32(7).text("5.x.x").text("2019.1.0f1").i64(0);
  BF format7(fs7.out);
  EXPECT_EQ(format7.format, 7);
  EXPECT_EQ(format7.versionEngine, "2019.1.0f1");
  EXPECT_TRUE(format7.MemoryAssetsFileList.empty());
}

TEST_F(BundleContainer, OpensByPathAndUnwrapsOnlyTheExactLz4Extension) {
  testing_support::TempDir dir;
  engine::ByteBuffer bundle = writeFormat6(files, {});
  // Writes the bytes under the given name and returns the full path, since BF picks the path
  // constructor from the string argument.
  auto put = [&](const char* name, const engine::ByteBuffer& bytes) {
    testing_support::writeFile(dir / name, std::string(bytes.begin(), bytes.end()));
    return (dir / name).string();
  };
  expectFiles(BF(put("plain.bundle", bundle)), "plain");
  expectFiles(BF(put("wrapped.lz4", wrapLz4(bundle))), ".lz4");
  // An upper-case extension is not unwrapped: a plain bundle under it opens, while the wrapped one
  // below is taken for a bundle with an unknown signature and lists nothing.
  expectFiles(BF(put("plain.LZ4", bundle)), "plain .LZ4");
  EXPECT_TRUE(BF(put("wrapped.LZ4", wrapLz4(bundle))).MemoryAssetsFileList.empty());  // read as a bundle
  EXPECT_THROW(BF((dir / "missing.bundle").string()), engine::HostError);
}

TEST_F(BundleContainer, CompressedDataWithoutItsCallbackFails) {
  // SetUp has already installed both callbacks, so they have to be removed here.
  BF::StreamDecompress = nullptr;
  BF::StreamDecompressSize = nullptr;
  EXPECT_NE(failure(writeLevelTable(files, {})).find("StreamDecompress"), std::string::npos);
  EXPECT_NE(failure(writeFormat6(files, {.infoCodec = kLzma})).find("StreamDecompress"), std::string::npos);
  // Compressed blocks need the callback that is given a size, while level-table bundles use the
  // one without.
  EXPECT_NE(failure(writeFormat6(files, {.blockFlags = {kLzma}})).find("StreamDecompressSize"), std::string::npos);
  // LZ4 is decoded without either callback, so the default bundle must still open.
  expectFiles(BF(writeFormat6(files, {})), "LZ4 needs no callback");
}

TEST_F(BundleContainer, SizesBeyondTheDataFailAtOnce) {
  // A stored blocks-info, so that its numbers can be changed in place.
  engine::ByteBuffer base = writeFormat6(files, {.infoCodec = kStored});
  // The blocks-info starts at 49 and opens with 16 bytes, which puts the block count at 65.
  const size_t info = 8 + 4 + 6 + 11 + 20, blockCount = info + 16;
  // Reads the low two bytes of the big-endian count, enough for the small number expected here.
  const size_t blocks = size_t{base[blockCount + 2]} << 8 | base[blockCount + 3];
  ASSERT_EQ(blocks, 2u);  // 199,000 bytes of files in 128 KiB blocks
  // 65 + 4 + 2 * 10 = 89. A block row takes 10 bytes: two 32-bit sizes and 16-bit flags.
  const size_t entryCount = blockCount + 4 + blocks * 10;
  // Returns a changed copy, so each row starts from the intact bundle. The type of the value
  // decides how many bytes are overwritten, hence the explicit int32_t and int64_t in the rows.
  auto patched = [&](size_t at, auto value) {
    engine::ByteBuffer b = base;
    ContainerBytes w;
    w.out = b;
    w.patch(at, value);
    return w.out;
  };
  // In a block row the unpacked size comes first and the packed size 4 bytes later. An entry
  // starts with a 64-bit offset, followed by its 64-bit size. info - 12 is the first of the two
  // blocks-info sizes in the header.
  struct Case {
    const char* what;
    engine::ByteBuffer bytes;
    const char* message;
  } cases[] = {
      {"block count", patched(blockCount, int32_t{2000000000}), "block table"},
      {"entry count", patched(entryCount, int32_t{2000000000}), "entry table"},
      {"block beyond the file", patched(blockCount + 4 + 4, int32_t{100000000}), "blocks"},
      {"negative block", patched(blockCount + 4 + 4, int32_t{-5}), "negative"},
      {"entry beyond the data", patched(entryCount + 4, int64_t{1} << 40), "outside"},
      // Cut to 32 bits this size would read as 16 bytes.
      {"entry size past 32 bits", patched(entryCount + 4 + 8, int64_t{1} << 32 | 16), "size 4294967312) lies outside"},
      {"blocks-info beyond the file", patched(info - 12, int32_t{1} << 30), "blocks-info"},
      {"LZ4 size beyond any block", patched(blockCount + 4, int32_t{2000000000}), "does not fit"},
  };
  for (const Case& c : cases) EXPECT_NE(failure(c.bytes).find(c.message), std::string::npos) << c.what << ": " << failure(c.bytes);

  engine::ByteBuffer raw = writeLevelTable(files, {.signature = "QuarnRaw"});
  size_t levelsAt = 9 + 4 + 6 + 8 + 4 + 8;  // the level count
  ContainerBytes levels;
  levels.out = raw;
  levels.patch(levelsAt, int32_t{2000000000});
  EXPECT_NE(failure(levels.out).find("level table"), std::string::npos) << failure(levels.out);
  ContainerBytes dir;
  dir.out = raw;
  // 4 + 8 steps over the level count and the single level, to position 51.
  dir.patch(levelsAt + 4 + 8, int32_t{2000000000});  // the directory's entry count
  EXPECT_NE(failure(dir.out).find("directory"), std::string::npos) << failure(dir.out);
  // The directory's first entry offset, counted from the data offset: a sum that would wrap through
  // 32 bits, or fall before the file, names no place in the bundle.
  const size_t dataOffsetAt = 9 + 4 + 6 + 8 + 4 + 2;
  // The data offset is a big-endian 32-bit number; only its low two bytes are read, so this holds
  // for offsets below 65,536.
  const int32_t dataOffset = int32_t(raw[dataOffsetAt]) << 8 | raw[dataOffsetAt + 1];
  // With a positive data offset the middle case below really gives -1: dataOffset + (-dataOffset -
  // 1).
  ASSERT_GT(dataOffset, 0);
  // 51 + 4 + 10 + 1 = 66: past the directory's count and the zero-terminated name of the first
  // entry.
  const size_t firstOffsetAt = levelsAt + 4 + 8 + 4 + files[0].name.size() + 1;
  // INT32_MAX plus the data offset no longer fits 32 bits, the second value lands one byte before
  // the file, and INT32_MIN far before it.
  for (int32_t offset : {INT32_MAX, -dataOffset - 1, INT32_MIN}) {
    ContainerBytes entry;
    entry.out = raw;
    entry.patch(firstOffsetAt, offset);
    EXPECT_NE(failure(entry.out).find("entry CAB-4f2a91 (offset"), std::string::npos) << offset << ": " << failure(entry.out);
  }

  ContainerBytes wrapper(false);
  // The wrapper claims 2,000,000,000 unpacked bytes but has only 4 bytes of packed data, the last
  // zero word.
  wrapper.u32(0).i32(2000000000).i32(4).u32(0).u32(0);
  testing_support::TempDir tmp;
  testing_support::writeFile(tmp / "huge.lz4", std::string(wrapper.out.begin(), wrapper.out.end()));
  // failure() takes bytes, but unwrapping happens only when a file is opened by path, so the
  // exception is caught here.
  try {
    BF bf((tmp / "huge.lz4").string());
    ADD_FAILURE() << "no error";
  } catch (const engine::HostError& e) {
    EXPECT_NE(std::string(e.what()).find("does not fit"), std::string::npos) << e.what();
  }
}

TEST_F(BundleContainer, TruncatedOrDamagedAtEveryByteFailsWithAMessage) {
  // Kept small because each byte position opens every bundle twice, once cut and once damaged.
  std::vector<InnerFile> small = {{"a", gameLikeData(700, 31)}, {"b", {1, 2, 3}}};
  struct Case {
    const char* what;
    engine::ByteBuffer bytes;
    size_t signatureEnd;  // shorter cuts leave an unknown signature: no files, no failure
    bool mustFail;        // data at the end can be misread instead of failing; it must not crash
  } cases[] = {
      {"QuarnFS LZ4", writeFormat6(small, {.blockSize = 300}), 8, true},
      {"QuarnFS stored", writeFormat6(small, {.infoCodec = kStored, .blockFlags = {kStored}}), 8, true},
      {"QuarnFS LZMA", writeFormat6(small, {.infoCodec = kLzma, .blockFlags = {kLzma}}), 8, true},
      {"QuarnFS info at the end", writeFormat6(small, {.infoAtEnd = true}), 8, false},
      {"QuarnWeb", writeLevelTable(small, {}), 9, true},
      {"QuarnRaw", writeLevelTable(small, {.signature = "QuarnRaw"}), 9, true},
  };
  for (const Case& c : cases) {
    for (size_t cut = 0; cut < c.bytes.size(); ++cut) {
      engine::ByteBuffer part(c.bytes.begin(), c.bytes.begin() + static_cast<long>(cut));
      try {
        BF bf(part);
        // 8 and 9 are the signature lengths with their terminating zero. Below that the signature
        // is incomplete, so the list must be empty and no error is required.
        if (cut < c.signatureEnd)
          EXPECT_TRUE(bf.MemoryAssetsFileList.empty()) << c.what << " cut " << cut;
        else if (c.mustFail)
          ADD_FAILURE() << c.what << ": no error at cut " << cut;
      } catch (const engine::HostError& e) {
        EXPECT_GT(std::strlen(e.what()), 10u) << c.what << " cut " << cut;
      }
      // A damaged byte gives an error or some list of files, never a crash or a runaway allocation.
      engine::ByteBuffer damaged = c.bytes;
      // Flips all eight bits, so the byte is certain to change whatever it held.
      damaged[cut] ^= 0xFF;
      try {
        BF bf(damaged);
        // The originals hold 700 and 3 bytes, so a stream above 1 MiB would mean that a damaged
        // size was believed.
        for (const MemoryAssetsFile& f : bf.MemoryAssetsFileList) EXPECT_LE(f.memStream->length(), 1 << 20);
      } catch (const engine::HostError& e) {
        EXPECT_GT(std::strlen(e.what()), 10u) << c.what << " damaged at " << cut;
      }
    }
  }
}

}  // namespace
