/*
 * Builds the input bytes from fixed values, so two runs give the same seeds. sampleFile describes
 * one small serialized file for a generation and byte order; serializedSeeds varies that
 * description and has writeSerialized turn it into bytes, while bundleSeeds packs two such files
 * into containers with differing options. objectSeeds and textureObject write object bytes by
 * hand, field after field. Their order, widths and alignment must agree with the type tree or
 * engine version they are read with, so both sides have to be changed together.
 */
#include "Seeds.h"

#include <string>

#include "Container.h"
#include "SerializedSamples.h"

namespace bundle_writer {

namespace {

// Build settings as a generation-6 file reads them (its version still four zeros).
engine::ByteBuffer buildSettingsObject() {
  ObjectBytes out(true);
  // The text carries the engine version, which the writer leaves out of a generation-6 file's
  // metadata.
  out.i32(0).i32(0).str("3.5.7f6").i32(0);
  return out.bytes();
}

SerializedFile sampleFile(int32_t generation, bool little) {
  SerializedFile file;
  file.generation = generation;
  file.littleEndian = little;
  file.version = generation == 9 ? "5.6.4p2" : "2017.4.3f1";
  // The texture's tree names two members though its bytes hold more; readObjects sends kind 28 to
  // the texture record, which needs no tree.
  file.classes = {holderClass(), textureClass({stringMember("m_Name"), member("int", "m_Width")})};
  SerializedObject a;
  a.pathId = 1;
  // Repeats the writer's rule that generations up to 7 are little-endian whatever was asked;
  // without it the object bytes and the metadata would differ in byte order.
  a.data = holderBytes(little || generation <= 7, "hero", 7, {1, 2, 3}, 1.5f);
  SerializedObject b;
  b.pathId = 2;
  b.classIndex = 1;
  // Must say the same as file.version, 5.6.4p2 being {5, 6, 4, 2}, because textureObject chooses
  // its fields by these numbers.
  const std::vector<int32_t> version = generation == 9 ? std::vector<int32_t>{5, 6, 4, 2} : std::vector<int32_t>{2017, 4, 3, 1};
  b.data = textureObject(version, little || generation <= 7, false, generation, false);
  file.objects = {a, b};
  if (generation == 6) {
    SerializedObject settings;
    settings.pathId = 3;
    // classIndex stays 0, so the type key written is the holder's 114 and the kind alone says 141.
    settings.kind = 141;
    settings.data = buildSettingsObject();
    file.objects.push_back(settings);
  }
  file.references = {{"", "library/default resources"}, {"shared", "archive/CAB-2"}};
  return file;
}

}  // namespace

std::vector<engine::ByteBuffer> serializedSeeds() {
  // The loop below gives 22 seeds: 2 for generations 6 and 7, 4 for 8 and 9, and 16 for 14 to 17.
  std::vector<engine::ByteBuffer> seeds;
  for (int32_t generation : {6, 7, 8, 9, 14, 15, 16, 17})
    for (bool little : {true, false}) {
      if (generation <= 7 && !little) continue;  // always little-endian
      SerializedFile file = sampleFile(generation, little);
      seeds.push_back(writeSerialized(file));
      if (generation >= 14) {
        // The same file again with names written as shared keys; a name sharedKey does not find
        // still goes to the local string buffer.
        file.sharedName = sharedKey;
        seeds.push_back(writeSerialized(file));
      }
    }
  SerializedFile scripted = sampleFile(16, true);
  // Index 3 turns the class key into ~3 = -4, and a negative key makes the writer add the script
  // hash.
  scripted.classes[0].scriptIndex = 3;
  scripted.classes[1].zeroHashMarker = true;
  seeds.push_back(writeSerialized(scripted));
  SerializedFile bare = sampleFile(17, true);
  bare.typeTrees = false;
  seeds.push_back(writeSerialized(bare));
  return seeds;
}

std::vector<engine::ByteBuffer> bundleSeeds() {
  std::vector<InnerFile> files = {{"CAB-1", writeSerialized(sampleFile(17, true))},
                                  {"CAB-2", writeSerialized(sampleFile(9, false))}};
  std::vector<engine::ByteBuffer> seeds;
  std::vector<Format6> format6 = {
      {},
      {.infoCodec = kStored, .blockSize = 512, .blockFlags = {kStored, kLz4HC, 4}},
      {.infoCodec = kLzma, .blockSize = 1024, .blockFlags = {kLzma, kLz4}},
      {.infoCodec = kLz4HC, .infoAtEnd = true, .blockSize = 700},
      {.signature = "QuarnRaw", .infoAtEnd = true},
      {.signature = "QuarnWeb", .infoCodec = kLzma},
  };
  for (const Format6& o : format6) seeds.push_back(writeFormat6(files, o));
  std::vector<LevelTable> levels = {
      {},
      {.signature = "QuarnRaw", .format = 5},
      {.signature = "\xC3\xBA\xC3\xBA\xC3\xBA\xC3\xBA\xC3\xBA\xC3\xBA\xC3\xBA\xC3\xBA", .format = 7, .levelCount = 3},
  };
  for (const LevelTable& o : levels) seeds.push_back(writeLevelTable(files, o));
  return seeds;
}

std::vector<ObjectSeed> objectSeeds() {
  std::vector<ObjectSeed> seeds;
  for (bool little : {true, false}) {
    seeds.push_back({holderClass().root, holderBytes(little, "hero", 42, {1, 2, 3}, 1.5f), little});

    // A structure with the align flag, nested two deep, then a member one level up.
    TreeNode nested = member("Holder", "Base", 0,
                             {member("Vector3", "m_Data", kAlignFlag,
                                     {member("bool", "x"), member("pair", "m_Children", 0, {member("UInt8", "first")})}),
                              member("SInt16", "m_Flags"), member("double", "m_Scale")});
    ObjectBytes n(little);
    // The bool and the byte fill two bytes, and align4 adds two more for the align flag on m_Data.
    n.boolean(true).u8(9).align4().num<int16_t>(-3).num<int16_t>(0).num(2.5);
    seeds.push_back({nested, n.bytes(), little});

    // A map of pairs, typeless data and 64-bit numbers.
    TreeNode mapped = member("Holder", "Base", 0,
                             {arrayMember("m_Items",
                                          member("pair", "data", 0, {stringMember("first"), member("SInt64", "second")}),
                                          0, 0, "map"),
                              member("TypelessData", "m_Data", kAlignFlag,
                                     {member("int", "size"), member("UInt8", "data")}),
                              member("unsigned long long", "m_Value")});
    ObjectBytes m(little);
    // The count takes 4 bytes and each pair 16 (a padded string of 8, then the number), so the
    // typeless data starts at 36, and its 4 + 5 bytes plus 3 of padding put m_Value at 48. 1 << 40
    // does not fit in 32 bits, so a shortened read would show.
    m.i32(2).str("a").num<int64_t>(-1).str("bc").num<int64_t>(1LL << 40);
    m.i32(5).raw({1, 2, 3, 4, 5}).align4().num<uint64_t>(~0ULL);
    seeds.push_back({mapped, m.bytes(), little});
  }
  return seeds;
}

engine::ByteBuffer textureObject(const std::vector<int32_t>& v, bool littleEndian, bool packagePrefix, int32_t generation,
                                 bool streamed) {
  auto at = [&](size_t i) { return i < v.size() ? v[i] : 0; };
  const int32_t major = at(0), minor = at(1);
  ObjectBytes b(littleEndian);
  if (packagePrefix) {
    // The prefix takes 28 bytes with 8-byte path ids and 20 with 4-byte ones; the switch at
    // generation 14 is the one the object table makes.
    b.i32(0);
    for (int64_t pathId : {11, 12}) {
      b.i32(0);
      if (generation >= 14)
        b.num<int64_t>(pathId);
      else
        b.i32(static_cast<int32_t>(pathId));
    }
  }
  // 4 by 4 pixels at 4 bytes each give the 64 bytes stated here and again before the image data.
  b.str("tex").i32(4).i32(4).i32(64).i32(4);
  // One byte before 5.2 and a 32-bit number from then on; align4 after the two booleans brings
  // either form back to a multiple of 4.
  if (major < 5 || (major == 5 && minor < 2))
    b.boolean(true);
  else
    b.i32(1);
  b.boolean(true).boolean(false).align4();
  b.i32(1).i32(2).i32(1).i32(1).num(0.0f).i32(0);
  if (major == 2017) b.i32(0).i32(0);
  if (major >= 3) {
    b.i32(0);
    // Version 3.4 gets one number here, 3.5 and later get two.
    if (major > 3 || minor >= 5) b.i32(1);
  }
  // Streaming starts with 5.3; for an older version the request is ignored and the pixels are
  // written inline.
  bool canStream = (major == 5 && minor > 2) || major >= 6;
  if (streamed && canStream) {
    b.i32(0).num<uint32_t>(0).num<uint32_t>(64).str("archive/CAB-1.resS").i32(0);
  } else {
    b.i32(64);
    // The product is unsigned, so the overflow at i = 15 wraps in a defined way.
    for (uint32_t i = 0; i < 16; ++i) b.num<uint32_t>(0x11223344u * i);
  }
  return b.bytes();
}

}  // namespace bundle_writer
