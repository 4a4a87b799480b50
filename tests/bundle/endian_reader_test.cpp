/*
 * Pins down how the binary reader turns bytes into integers, floats and text, and where its
 * position stands afterwards. Most tests build a reader over a few literal bytes with over(),
 * read, then check value and position together, because each successful read moves the position
 * that the next one starts from. A read that fails must throw HostError and leave the position
 * alone.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "bundle/EndianBinaryReader.h"
#include "platform/engine/HostError.h"

namespace {

EndianBinaryReader over(std::initializer_list<uint8_t> bytes, EndianType endian = EndianType::BigEndian) {
  return EndianBinaryReader(engine::ByteBuffer(bytes), endian);
}

const std::initializer_list<uint8_t> k12345678 = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};

TEST(EndianReader, NumbersInBothByteOrders) {
  // The expected values are kept unsigned and wide; the signed reads are compared after a cast to
  // their own width.
  struct Case {
    EndianType endian;
    uint64_t u16, u32, u64;
  } cases[] = {
      {EndianType::BigEndian, 0x0102, 0x01020304, 0x0102030405060708ull},
      {EndianType::LittleEndian, 0x0201, 0x04030201, 0x0807060504030201ull},
  };
  for (const Case& c : cases) {
    auto r = over(k12345678, c.endian);
    EXPECT_EQ(r.ReadUInt16(), c.u16);
    r.Position(0);
    EXPECT_EQ(r.ReadInt16(), static_cast<int16_t>(c.u16));
    r.Position(0);
    EXPECT_EQ(r.ReadUInt32(), c.u32);
    r.Position(0);
    EXPECT_EQ(r.ReadInt32(), static_cast<int32_t>(c.u32));
    r.Position(0);
    EXPECT_EQ(r.ReadUInt64(), c.u64);
    EXPECT_EQ(r.Position(), 8);
  }
  // 0xFFFE is 65534 unsigned, and 65534 - 65536 = -2, so the sign bit has to survive the read.
  auto neg = over({0xFF, 0xFE});
  EXPECT_EQ(neg.ReadInt16(), -2);
}

TEST(EndianReader, FloatingPointBothOrders) {
  auto big = over({0x3F, 0xF0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(big.ReadDouble(), 1.0);
  auto little = over({0, 0, 0, 0, 0, 0, 0xF0, 0x3F}, EndianType::LittleEndian);
  EXPECT_EQ(little.ReadDouble(), 1.0);
  auto single = over({0xC0, 0x48, 0xF5, 0xC3});
  EXPECT_FLOAT_EQ(single.ReadSingle(), -3.14f);
}

TEST(EndianReader, ByteOrderCanChangeWhileReading) {
  auto r = over({0x00, 0x01, 0x01, 0x00});
  EXPECT_EQ(r.ReadUInt16(), 1);
  // The order is looked up at each read: 00 01 gave 1 as big-endian, and 01 00 gives 1 as
  // little-endian.
  r.endian = EndianType::LittleEndian;
  EXPECT_EQ(r.ReadUInt16(), 1);
}

TEST(EndianReader, ShortReadNamesTheFieldAndPosition) {
  auto r = over({1, 2, 3});
  r.ReadByte();
  try {
    r.ReadInt32("entry count");
    FAIL() << "no error";
  } catch (const engine::HostError& e) {
    EXPECT_STREQ(e.what(), "EndianBinaryReader: unexpected end of data reading entry count at 1");
  }
  EXPECT_EQ(r.Position(), 1);  // nothing consumed
  EXPECT_THROW(r.ReadDouble(), engine::HostError);
  // 2^40 cut to 32 bits would be 0 and pass, so the size has to be compared in 64 bits.
  EXPECT_THROW(r.Require(int64_t{1} << 40, "table"), engine::HostError);
  EXPECT_THROW(r.ReadBytesExact(3, "name"), engine::HostError);
  EXPECT_EQ(r.ReadBytes(100), (engine::ByteBuffer{2, 3}));  // fewer at the end
  EXPECT_THROW(r.ReadByte(), engine::HostError);
  r.Position(50);  // past the end
  EXPECT_EQ(r.Remaining(), 0);
  EXPECT_TRUE(r.ReadBytes(4).empty());
  EXPECT_THROW(r.ReadBoolean(), engine::HostError);
}

TEST(EndianReader, AlignedStringNeedsMoreBytesThanItsLength) {
  // "hello" then padding to 4: position 5 aligns to 8.
  engine::ByteBuffer six = {'h', 'e', 'l', 'l', 'o', 0};
  EndianBinaryReader exact(engine::ByteBuffer(six.begin(), six.begin() + 5));
  EXPECT_EQ(exact.ReadAlignedString(5), "");
  EXPECT_EQ(exact.Position(), 0);

  // One byte beyond the text is enough: the position still moves to 8, past the six bytes held.
  EndianBinaryReader more(six);
  EXPECT_EQ(more.ReadAlignedString(5), "hello");
  EXPECT_EQ(more.Position(), 8);

  EndianBinaryReader none(six);
  EXPECT_EQ(none.ReadAlignedString(0), "");
  EXPECT_EQ(none.ReadAlignedString(-3), "");
  EXPECT_EQ(none.Position(), 0);
}

TEST(EndianReader, TextToNullAndAlignment) {
  auto r = over({'a', 'b', 0, 'c', 0xC3, 0xBA});
  EXPECT_EQ(r.ReadStringToNull(), "ab");
  EXPECT_EQ(r.Position(), 3);
  EXPECT_EQ(r.ReadStringToNull(), "c\xC3\xBA");  // the end closes the text
  EXPECT_EQ(r.ReadStringToNull(), "");

  auto a = over(k12345678);
  a.AlignStream(4);
  EXPECT_EQ(a.Position(), 0);
  a.ReadByte();
  a.AlignStream(4);
  EXPECT_EQ(a.Position(), 4);
  // Aligning rounds up to the next multiple: 5 becomes 8, while 0 stayed at 0 above.
  a.Position(5);
  a.AlignStream(8);
  EXPECT_EQ(a.Position(), 8);
}

}  // namespace
