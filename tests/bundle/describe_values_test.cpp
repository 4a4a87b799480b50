/*
 * These tests read hand-written bytes through hand-written type trees and check the dictionary
 * that comes out. A tree is a flat list of ClassMember in which the level alone expresses nesting,
 * and most tests pass it with its bytes to describe(), which runs Describe::ReadClassStruct and
 * records where the reader stopped. Reading can set alignBefore on members, so a tree is state
 * that carries over when it is read twice. The last test takes the route through a serialized file
 * and Describe::collect instead.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "bundle/Describe.h"
#include "platform/engine/HostError.h"
#include "writer/SerializedSamples.h"

using namespace bundle_writer;

namespace {

constexpr int32_t A = kAlignFlag;

// Lets a braced list be used with auto and still give a vector. Tests keep the result in a named
// variable because describe() takes a non-const reference.
std::vector<ClassMember> tree(std::initializer_list<ClassMember> members) { return members; }
ClassMember m(int level, const char* type, const char* name, int32_t flag = 0) {
  return ClassMember{level, type, name, -1, flag, false};
}

struct Read {
  DescriptionDictionary dic;
  int64_t end = 0;  // reader position afterwards
};

// The members are not const because the read may mark them. The end position lets a test prove
// that every byte, padding included, was consumed.
Read describe(std::vector<ClassMember>& members, const engine::ByteBuffer& bytes, bool little = true) {
  EndianBinaryReader r(bytes, little ? EndianType::LittleEndian : EndianType::BigEndian);
  Read out;
  Describe::ReadClassStruct(out.dic, members, r);
  out.end = r.Position();
  return out;
}

// The result refers into the given dictionary, so the Read that owns it has to stay alive. A
// missing name or a value that is no dictionary throws, which ends the test with the name in the
// message instead of a null dereference.
const DescriptionDictionary& nested(const DescriptionDictionary& dic, const char* name) {
  const DescriptionValue* v = dic.find(name);
  if (!v || !v->dictionary()) throw std::runtime_error(std::string("no dictionary ") + name);
  return *v->dictionary();
}

// With no flags set, the 18 values lie back to back in 75 bytes, some at odd positions for their
// size: the first 32-bit number starts at 10. The final position therefore also shows that no
// padding is assumed.
TEST(DescribeValues, EveryPrimitiveKeepsItsTypeInBothByteOrders) {
  for (bool little : {true, false}) {
    SCOPED_TRACE(little ? "LE" : "BE");
    auto members = tree({m(0, "SInt8", "a"), m(0, "UInt8", "b"), m(0, "short", "c"), m(0, "SInt16", "d"),
                         m(0, "UInt16", "e"), m(0, "unsigned short", "f"), m(0, "int", "g"), m(0, "SInt32", "h"),
                         m(0, "UInt32", "i"), m(0, "unsigned int", "j"), m(0, "Type*", "k"), m(0, "long long", "l"),
                         m(0, "SInt64", "m"), m(0, "UInt64", "n"), m(0, "unsigned long long", "o"),
                         m(0, "float", "p"), m(0, "double", "q"), m(0, "bool", "r")});
    ObjectBytes b(little);
    // The values tell signed from unsigned: -2 and 254 are the same byte FE, and 65000 or
    // 4000000000 would turn negative in a signed type of their width.
    b.num<int8_t>(-2).num<uint8_t>(254).num<int16_t>(-3).num<int16_t>(-4).num<uint16_t>(65000).num<uint16_t>(65001);
    b.num<int32_t>(-5).num<int32_t>(-6).num<uint32_t>(4000000000u).num<uint32_t>(4000000001u).num<uint32_t>(7);
    b.num<int64_t>(-8).num<int64_t>(-9).num<uint64_t>(~0ull).num<uint64_t>(1ull << 63);
    // The bool is written as 3, so any non-zero byte has to read as true, not just 1.
    b.num<float>(1.5f).num<double>(-2.25).num<uint8_t>(3);
    Read out = describe(members, b.bytes(), little);
    const DescriptionDictionary& d = out.dic;
    EXPECT_EQ(*d.find("a")->as<int8_t>(), -2);
    EXPECT_EQ(*d.find("b")->as<uint8_t>(), 254);
    EXPECT_EQ(*d.find("c")->as<int16_t>(), -3);
    EXPECT_EQ(*d.find("d")->as<int16_t>(), -4);
    EXPECT_EQ(*d.find("e")->as<uint16_t>(), 65000);
    EXPECT_EQ(*d.find("f")->as<uint16_t>(), 65001);
    EXPECT_EQ(*d.find("g")->as<int32_t>(), -5);
    EXPECT_EQ(*d.find("h")->as<int32_t>(), -6);
    EXPECT_EQ(*d.find("i")->as<uint32_t>(), 4000000000u);
    EXPECT_EQ(*d.find("j")->as<uint32_t>(), 4000000001u);
    EXPECT_EQ(*d.find("k")->as<uint32_t>(), 7u);
    EXPECT_EQ(*d.find("l")->as<int64_t>(), -8);
    EXPECT_EQ(*d.find("m")->as<int64_t>(), -9);
    EXPECT_EQ(*d.find("n")->as<uint64_t>(), ~0ull);
    EXPECT_EQ(*d.find("o")->as<uint64_t>(), 1ull << 63);
    EXPECT_EQ(*d.find("p")->as<float>(), 1.5f);
    EXPECT_EQ(*d.find("q")->as<double>(), -2.25);
    EXPECT_EQ(*d.find("r")->as<bool>(), true);
    // The dictionary keeps the type name as the tree spells it, while the value itself is held as
    // int64_t.
    EXPECT_EQ(d.find("l")->type, "long long");
    EXPECT_EQ(d.size(), 18u);
    EXPECT_EQ(out.end, static_cast<int64_t>(b.size()));
  }
}

TEST(DescribeValues, StringSkipsItsOwnMembersAndAligns) {
  // The members below m_Name describe the layout that reading a string already covers. If they
  // were visited as well, "size" would swallow the bytes of x. The flags then pad the position
  // from 9 to 12 after the string and from 13 to 16 after x.
  auto members = tree({m(0, "string", "m_Name", A), m(1, "Array", "Array", A), m(2, "int", "size"),
                       m(2, "char", "data"), m(0, "UInt8", "x", A), m(0, "int", "after")});
  ObjectBytes b;
  b.str("abcde").u8(9).align4().i32(42);  // 4 + 5 + 3 padding, 1 + 3 padding, 4
  Read out = describe(members, b.bytes());
  EXPECT_EQ(*out.dic.find("m_Name")->as<std::string>(), "abcde");
  EXPECT_EQ(out.dic.find("m_Name")->type, "string");
  EXPECT_EQ(*out.dic.find("x")->as<uint8_t>(), 9);
  EXPECT_EQ(*out.dic.find("after")->as<int32_t>(), 42);
  EXPECT_EQ(out.dic.size(), 3u);  // nothing under "Array", "size" or "data"
  EXPECT_EQ(out.end, 20);
}

TEST(DescribeValues, ArraysKeepTheLastElement) {
  // vector v { Array { size, data int } }, then a number one level up.
  auto members = tree({m(0, "vector", "v"), m(1, "Array", "Array"), m(2, "int", "size"), m(2, "int", "data"),
                       m(0, "int", "tail")});
  ObjectBytes three;
  // The count 3 is followed by 10, 20 and 30, all read into the same key "data", so 30 remains.
  // The count gets no entry of its own, which is why the array's dictionary has size 1.
  three.i32(3).i32(10).i32(20).i32(30).i32(99);
  Read out = describe(members, three.bytes());
  const DescriptionDictionary& array = nested(nested(out.dic, "v"), "Array");
  EXPECT_EQ(nested(out.dic, "v").find("Array")->type, "Array");
  EXPECT_EQ(nested(out.dic, "v").find("v"), nullptr);
  ASSERT_EQ(array.size(), 1u);
  EXPECT_EQ(*array.find("data")->as<int32_t>(), 30);
  EXPECT_EQ(*out.dic.find("tail")->as<int32_t>(), 99);

  ObjectBytes none;
  // With a count of 0 the "Array" dictionary still exists but is empty, and the element's member
  // is passed over without reading, so tail gets the 99 that directly follows the count.
  none.i32(0).i32(99);
  Read empty = describe(members, none.bytes());
  EXPECT_TRUE(nested(nested(empty.dic, "v"), "Array").empty());
  EXPECT_EQ(*empty.dic.find("tail")->as<int32_t>(), 99);

  // Structure elements: each element replaces the previous one.
  auto pairs = tree({m(0, "map", "m"), m(1, "Array", "Array"), m(2, "int", "size"), m(2, "pair", "data"),
                     m(3, "int", "first"), m(3, "float", "second")});
  ObjectBytes two;
  // Two pairs follow the count, (1, 0.5) and (2, 2.5), and the dictionary of the second is what
  // remains under "data".
  two.i32(2).i32(1).num(0.5f).i32(2).num(2.5f);
  Read map = describe(pairs, two.bytes());
  const DescriptionDictionary& pair = nested(nested(nested(map.dic, "m"), "Array"), "data");
  EXPECT_EQ(nested(nested(map.dic, "m"), "Array").find("data")->type, "pair");
  EXPECT_EQ(*pair.find("first")->as<int32_t>(), 2);
  EXPECT_EQ(*pair.find("second")->as<float>(), 2.5f);
}

TEST(DescribeValues, ArrayAlignsOnItsOwnFlagOrItsContainers) {
  // vector v { Array { size, data UInt8 }, UInt8 extra }, UInt8 tail; three elements end at 7.
  struct Case {
    int32_t containerFlag, arrayFlag;
    size_t extraAt, tailAt;
  } cases[] = {
      {0, 0, 7, 8},
      {0, A, 8, 9},
      {A, 0, 8, 12},  // and the container, a structure, aligns before the next member at its level
  };
  // The count takes 4 bytes and the elements 3, so the array ends at 7. Its own flag moves extra
  // to 8 and leaves tail at 9. With the container's flag extra is also at 8, but the position 9
  // after it is then padded to 12 for tail.
  for (const Case& c : cases) {
    auto members = tree({m(0, "vector", "v", c.containerFlag), m(1, "Array", "Array", c.arrayFlag),
                         m(2, "int", "size"), m(2, "UInt8", "data"), m(1, "UInt8", "extra"), m(0, "UInt8", "tail")});
    // The bytes from offset 7 on are all different, so a value read from the wrong place cannot
    // match by chance.
    engine::ByteBuffer bytes = {3, 0, 0, 0, 1, 2, 3, 0x70, 0x71, 0x72, 0x73, 0x74, 0x75};
    Read out = describe(members, bytes);
    EXPECT_EQ(*nested(out.dic, "v").find("extra")->as<uint8_t>(), bytes[c.extraAt]) << c.extraAt;
    EXPECT_EQ(*out.dic.find("tail")->as<uint8_t>(), bytes[c.tailAt]) << c.tailAt;
  }
}

TEST(DescribeValues, StructureAlignsAfterItsMembers) {
  // x is at 0 and b at 1, so the structure ends at 2 and its flag pads to 4, where the 42 starts.
  // The padding is carried out through a mark on the next member at the structure's level,
  // members[3].
  auto members = tree({m(0, "UInt8", "x"), m(0, "Holder", "s", A), m(1, "bool", "b"), m(0, "int", "after")});
  engine::ByteBuffer bytes = {7, 1, 0, 0, 42, 0, 0, 0};
  Read out = describe(members, bytes);
  EXPECT_EQ(*nested(out.dic, "s").find("b")->as<bool>(), true);  // read at 1: no alignment before it
  EXPECT_EQ(out.dic.find("s")->type, "Holder");
  EXPECT_EQ(*out.dic.find("after")->as<int32_t>(), 42);
  EXPECT_TRUE(members[3].alignBefore);
  EXPECT_FALSE(members[2].alignBefore);

  // The mark stays on the tree: a later read aligns even without the structure's flag.
  members[1].Flag = 0;
  Read again = describe(members, bytes);
  EXPECT_EQ(*again.dic.find("after")->as<int32_t>(), 42);

  // A structure at the end of the list marks nothing.
  auto last = tree({m(0, "int", "x"), m(0, "Holder", "s", A), m(1, "int", "y")});
  engine::ByteBuffer eight = {1, 0, 0, 0, 2, 0, 0, 0};
  describe(last, eight);
  for (const ClassMember& member : last) EXPECT_FALSE(member.alignBefore);
}

TEST(DescribeValues, TargetReturnsToTheStartingDictionary) {
  // By its level, d would belong to a, next to b. Once the read leaves b, however, it goes back to
  // the dictionary it started with and not one level up, so d ends up beside a.
  auto members = tree({m(0, "Outer", "a"), m(1, "Inner", "b"), m(2, "int", "c"), m(1, "int", "d")});
  ObjectBytes b;
  b.i32(1).i32(2);
  Read out = describe(members, b.bytes());
  const DescriptionDictionary& a = nested(out.dic, "a");
  EXPECT_EQ(*nested(a, "b").find("c")->as<int32_t>(), 1);
  EXPECT_EQ(*out.dic.find("d")->as<int32_t>(), 2);
  EXPECT_EQ(a.find("d"), nullptr);
}

TEST(DescribeValues, TypelessDataIsSkipped) {
  auto members = tree({m(0, "TypelessData", "blob", A), m(1, "int", "size"), m(1, "UInt8", "data"),
                       m(0, "int", "after")});
  // The count 3 and its three bytes end at 7, the flag pads to 8, and the 5 is read there. The
  // blob leaves no entry, but its bytes still have to be consumed for the next member to be right.
  engine::ByteBuffer bytes = {3, 0, 0, 0, 9, 9, 9, 0, 5, 0, 0, 0};
  Read out = describe(members, bytes);
  EXPECT_EQ(out.dic.find("blob"), nullptr);
  EXPECT_EQ(*out.dic.find("after")->as<int32_t>(), 5);
}

TEST(DescribeValues, MalformedInputFailsWithAMessage) {
  // An array takes its place inside a container, so one that opens the list has nothing to belong
  // to and is refused.
  auto arrayFirst = tree({m(0, "Array", "Array"), m(1, "int", "size"), m(1, "int", "data")});
  engine::ByteBuffer bytes = {1, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_THROW(describe(arrayFirst, bytes), engine::HostError);

  auto ints = tree({m(0, "vector", "v"), m(1, "Array", "Array"), m(2, "int", "size"), m(2, "int", "data")});
  // The little-endian bytes give 0x77359400, which is 2,000,000,000, with room for just one int
  // after it. The next check is the small form of the same case: two elements announced, one
  // present.
  engine::ByteBuffer huge = {0x00, 0x94, 0x35, 0x77, 1, 0, 0, 0};  // two billion elements
  EXPECT_THROW(describe(ints, huge), engine::HostError);
  EXPECT_THROW(describe(ints, engine::ByteBuffer{2, 0, 0, 0, 1, 0, 0, 0}), engine::HostError);

  auto blob = tree({m(0, "TypelessData", "blob"), m(1, "int", "size"), m(1, "UInt8", "data")});
  EXPECT_THROW(describe(blob, engine::ByteBuffer{0xFF, 0xFF, 0xFF, 0x7F}), engine::HostError);

  // Elements that read nothing: a huge count gives the one element's result without looping.
  auto empties = tree({m(0, "vector", "v"), m(1, "Array", "Array"), m(2, "int", "size"), m(2, "Empty", "data")});
  Read out = describe(empties, huge);
  EXPECT_TRUE(nested(nested(nested(out.dic, "v"), "Array"), "data").empty());
}

TEST(DescribeValues, CollectFromASerializedFile) {
  SerializedFile file;
  file.classes = {holderClass(114)};
  SerializedObject object;
  object.data = holderBytes(true, "hello", 5, {4, 6}, 0.25f);
  SerializedObject untyped;
  untyped.pathId = 2;
  // Index 1 is the class without members that is added to the list below, after the holder class
  // at index 0.
  untyped.classIndex = 1;
  SerializedClass bare;
  bare.classId = 1;
  file.typeTrees = true;
  file.classes.push_back(bare);
  file.objects = {object, untyped};
  auto af = openSerialized(writeSerialized(file));
  ASSERT_TRUE(af->valid);

  DescriptionDictionary dic;
  Describe::collect(*af->preloadTable.find(1), dic);
  EXPECT_EQ(*dic.find("m_Name")->as<std::string>(), "hello");
  EXPECT_EQ(*dic.find("m_Value")->as<int32_t>(), 5);
  EXPECT_EQ(*nested(nested(dic, "m_Items"), "Array").find("data")->as<int32_t>(), 6);
  EXPECT_EQ(*dic.find("m_Scale")->as<float>(), 0.25f);

  // Class 1's tree has no members; a key with no tree at all leaves the dictionary empty too.
  DescriptionDictionary none;
  // A copy, so that changing the key does not alter the entry in the file's own table.
  APD missing = *af->preloadTable.find(2);
  missing.Type1 = 555;
  Describe::collect(missing, none);
  EXPECT_TRUE(none.empty());
}

}  // namespace
