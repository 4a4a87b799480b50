/*
 * Tests the in-memory LZMA container: five bytes of properties, eight bytes of length with the low
 * byte first, then the stream. Most inputs start as the output of Compress and are then cut,
 * extended or overwritten at known offsets to reach one particular rule. Where both the buffer
 * decoder and the stream decoder are run on a container, they must agree on the bytes or on the
 * error text. Further tests cover containers written by xz and the marker that separates this
 * format from the file tool's.
 */
#include "archive/SevenZipHelper.h"

#include <gtest/gtest.h>

#include <functional>

#include "archive/LZMA.h"
#include "archive/LzmaTestData.h"
#include "platform/engine/HostError.h"
#include "support/TestSupport.h"

namespace {

using engine::ByteBuffer;
using engine::FixedBuffer;
using namespace archive_test;

// The two markers differ only in the dictionary size, stored low byte first in the last four
// bytes: 0x00800000 is 8 MiB here, 0x00400000 is 4 MiB for the file tool.
const ByteBuffer helperMarker = {0x5D, 0x00, 0x00, 0x80, 0x00};
const ByteBuffer fileToolMarker = {0x5D, 0x00, 0x00, 0x40, 0x00};

ByteBuffer concat(ByteBuffer a, const ByteBuffer& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Overwrites bytes 5 to 12, so the container must hold at least 13. The cast to unsigned gives
// negative lengths their two's complement bytes: -1 becomes eight times 0xFF.
void setLength(ByteBuffer& container, int64_t length) {
  for (int i = 0; i < 8; ++i) container[5 + i] = static_cast<uint8_t>(static_cast<uint64_t>(length) >> (8 * i));
}

// The message of the HostError that f throws; fails the test when it throws none.
std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const engine::HostError& e) {
    return e.what();
  }
  // ADD_FAILURE marks the test as failed and goes on; the ASSERT macros cannot be used in a
  // function that returns a value.
  ADD_FAILURE() << "no error thrown";
  return {};
}

ByteBuffer decodedByStream(const ByteBuffer& container) {
  engine::MemoryStream in(container);
  in.setPosition(3);  // rewound whatever the position
  auto out = SevenZipHelper::StreamDecompress(in);
  // The result must stand at its start, ready to be read by the caller.
  EXPECT_EQ(out->position(), 0);
  return *out->toArray();
}

struct RoundTrip {
  const char* name;
  ByteBuffer input;
};

TEST(SevenZipHelper, RoundTripsThroughEveryDecoder) {
  const RoundTrip cases[] = {{"empty", {}}, {"lua text", luaText(200000)}, {"noise", noise(70000)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine::Bytes packed = SevenZipHelper::Compress(c.input);
    // 13 is the five property bytes plus the eight length bytes; stopping here keeps the reads
    // below inside the buffer.
    ASSERT_GE(packed->size(), 13u);
    EXPECT_EQ(ByteBuffer(packed->begin(), packed->begin() + 5), helperMarker);
    uint64_t length = 0;
    // Puts the length together from its low byte up: 200000 is 0x030D40, stored as 40 0D 03 and
    // five zeros.
    for (int i = 0; i < 8; ++i) length |= uint64_t((*packed)[5 + i]) << (8 * i);
    EXPECT_EQ(length, c.input.size());
    EXPECT_TRUE(SevenZipHelper::isCompress(packed));

    EXPECT_EQ(*SevenZipHelper::Decompress(*packed), c.input);
    EXPECT_EQ(*SevenZipHelper::Decompress(concat(*packed, noise(300, 7))), c.input) << "trailing bytes are not read";
    EXPECT_EQ(decodedByStream(concat(*packed, noise(50, 9))), c.input);

    // The raw form: properties, stream, the length given by the caller.
    ByteBuffer raw(packed->begin(), packed->begin() + 5);
    // Skips bytes 5 to 12, the stored length, which this overload takes as an argument instead.
    raw.insert(raw.end(), packed->begin() + 13, packed->end());
    engine::MemoryStream in(raw);
    EXPECT_EQ(*SevenZipHelper::StreamDecompress(in, static_cast<int64_t>(c.input.size()))->toArray(), c.input);
  }
}

TEST(SevenZipHelper, ShortInputsFailWithTheirTexts) {
  // The first two inputs end inside the five property bytes; the other two have those whole but
  // none, or only seven, of the eight length bytes, which gives the second text.
  struct Case {
    ByteBuffer input;
    const char* error;
  } cases[] = {
      {{}, "input .lzma is too short"},
      {{0x5D, 0x00, 0x00, 0x80}, "input .lzma is too short"},
      {helperMarker, "Can't Read 1"},
      {concat(helperMarker, {1, 0, 0, 0, 0, 0, 0}), "Can't Read 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input.size());
    EXPECT_EQ(errorOf([&] { SevenZipHelper::Decompress(c.input); }), c.error);
    EXPECT_EQ(errorOf([&] { decodedByStream(c.input); }), c.error);
  }
  // Four of the marker's five bytes are not enough to count as compressed.
  EXPECT_FALSE(SevenZipHelper::isCompress(std::make_shared<FixedBuffer>(ByteBuffer{0x5D, 0, 0, 0x80})));
}

TEST(SevenZipHelper, DecodesUnknownLengthFromXz) {
  testing_support::TempDir dir;
  ByteBuffer text = luaText(150000);
  testing_support::writeFile(dir / "in.lua", std::string(text.begin(), text.end()));
  // Needs the xz tool on the machine. Its .lzma output does not state the length, leaving the end
  // of the data to an end marker in the stream.
  ASSERT_EQ(testing_support::run("xz --format=lzma -k -c " + testing_support::shellQuote((dir / "in.lua").string()) +
                                 " > " + testing_support::shellQuote((dir / "in.lzma").string())),
            0);
  std::string file = testing_support::readFile(dir / "in.lzma");
  ByteBuffer container(file.begin(), file.end());
  ASSERT_EQ(ByteBuffer(container.begin() + 5, container.begin() + 13), ByteBuffer(8, 0xFF)) << "length -1";
  EXPECT_TRUE(SevenZipHelper::isCompress(std::make_shared<FixedBuffer>(container)));
  // The noise behind the stream shows that decoding stops at the end marker and not at the end of
  // the input.
  EXPECT_EQ(*SevenZipHelper::Decompress(concat(container, noise(100))), text);
  EXPECT_EQ(decodedByStream(container), text);
}

TEST(SevenZipHelper, BadContainersFailClearly) {
  const ByteBuffer text = luaText(20000);
  const ByteBuffer good = *SevenZipHelper::Compress(text);
  auto withLength = [&](int64_t length) {
    ByteBuffer c = good;
    setLength(c, length);
    return c;
  };
  ByteBuffer truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
  // A valid header with its true length, followed by bytes that are no valid stream.
  ByteBuffer garbage = concat(ByteBuffer(good.begin(), good.begin() + 13), ByteBuffer(200, 0xFF));
  ByteBuffer badProperties = good;
  // The properties byte is (pb * 5 + lp) * 9 + lc, at most (4 * 5 + 4) * 9 + 8 = 224; 0xE1 is 225,
  // the first value out of range.
  badProperties[0] = 0xE1;
  // The length cases change only the length field of a good container. A length of -1 is legal and
  // means unknown, but then the stream needs an end marker, which this one lacks; -2 has no
  // meaning at all.
  struct Case {
    const char* name;
    ByteBuffer input;
    const char* error;  // a part of the text
  } cases[] = {
      {"length beyond any expansion", withLength(int64_t(1) << 50), "claims"},
      {"length longer than the stream", withLength(int64_t(text.size()) * 3), "LZMA data is"},
      {"negative length", withLength(-2), "invalid"},
      {"unknown length without end marker", withLength(-1), "LZMA"},
      {"truncated stream", truncated, "truncated"},
      {"damaged stream", garbage, "damaged"},
      {"bad properties", badProperties, "properties"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(errorOf([&] { SevenZipHelper::Decompress(c.input); }).find(c.error), std::string::npos);
  }
}

// The stored length rules: a stream that goes on past it gives the first `length` bytes.
TEST(SevenZipHelper, ALengthFieldShorterThanItsStreamGivesThatManyBytes) {
  const ByteBuffer text = luaText(20000);
  // Covers nothing at all, a single byte, a cut in the middle and a cut just before the last byte.
  for (int64_t length : {int64_t(0), int64_t(1), int64_t(1000), int64_t(text.size()) - 1}) {
    SCOPED_TRACE(length);
    ByteBuffer c = *SevenZipHelper::Compress(text);
    setLength(c, length);
    const ByteBuffer prefix(text.begin(), text.begin() + length);
    EXPECT_EQ(*SevenZipHelper::Decompress(c), prefix);
    EXPECT_EQ(decodedByStream(c), prefix);
  }
}

TEST(SevenZipHelper, ForgedDictionarySizeStillDecodes) {
  // The window is bounded by the output, not by the size the properties claim.
  const ByteBuffer text = luaText(5000);
  ByteBuffer c = *SevenZipHelper::Compress(text);
  // Bytes 1 to 4 are the dictionary size, so this claims almost 4 GiB for a small text.
  c[1] = c[2] = c[3] = c[4] = 0xFF;
  EXPECT_EQ(*SevenZipHelper::Decompress(c), text);
}

TEST(SevenZipHelper, MarkerTestsTellTheTwoSettingsApart) {
  auto bytes = [](const ByteBuffer& head) { return std::make_shared<FixedBuffer>(concat(head, {1, 2, 3})); };
  // A null buffer is answered with false by both tests.
  EXPECT_FALSE(SevenZipHelper::isCompress(engine::Bytes()));
  EXPECT_FALSE(LZMA::isCompress(engine::Bytes()));
  EXPECT_TRUE(SevenZipHelper::isCompress(bytes(helperMarker)));
  EXPECT_FALSE(LZMA::isCompress(bytes(helperMarker)));
  EXPECT_TRUE(LZMA::isCompress(bytes(fileToolMarker)));
  EXPECT_FALSE(SevenZipHelper::isCompress(bytes(fileToolMarker)));

  // A reused buffer: only its first `length` bytes count.
  ByteBuffer shared = concat(helperMarker, ByteBuffer(100, 0));
  // Five bytes are exactly the marker; with four its last byte is out of reach, though it is there
  // in the buffer.
  EXPECT_TRUE(SevenZipHelper::isCompress(shared, 5));
  EXPECT_FALSE(SevenZipHelper::isCompress(shared, 4));
  // The given length may exceed the buffer: three bytes announced as 100 must still give false.
  EXPECT_FALSE(SevenZipHelper::isCompress(ByteBuffer{0x5D, 0, 0}, 100));
}

}  // namespace
