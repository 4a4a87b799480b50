/*
 * Builds small serialized files in memory, opens them with openSerialized and compares the
 * resulting AF with what was written. A test describes a file, usually through sampleFile, changes
 * a field or two, then takes plain bytes from writeSerialized, or bytes plus positions from
 * layoutSerialized. The first tests cover the supported generations in both byte orders: header,
 * class trees, object table and references. The later ones feed odd versions, repeated ids, cut
 * data and huge counts, and expect the file to be marked not valid, in several cases with a reason
 * in its error text.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "bundle/AF.h"
#include "bundle/BS.h"
#include "bundle/BaseStrings.h"
#include "writer/SerializedSamples.h"

using namespace bundle_writer;

namespace {

// Old-layout files carry no kind per class; the sample object is kind 213.
SerializedFile sampleFile(int generation, bool little) {
  // Tests look objects up by the ids 7 and 9 and the class by 114, and one computes a byte
  // position from the length of this version text, so changing these values means changing those
  // checks too.
  SerializedFile file;
  file.generation = generation;
  file.littleEndian = little;
  file.version = "5.6.4f1";
  file.platform = 13;
  file.classes = {holderClass(114)};
  SerializedObject a;
  a.pathId = 7;
  a.kind = 213;
  // Object contents must follow the byte order the reader ends up with: up to generation 7 that is
  // little-endian whatever the caller asks for, the same rule the endian check applies below.
  a.data = holderBytes(little || generation <= 7, "first", 1, {1, 2}, 0.5f);
  SerializedObject b = a;
  b.pathId = 9;
  b.data = holderBytes(little || generation <= 7, "second", 2, {}, 1.5f);
  file.objects = {a, b};
  // The slash in the first name is there to be turned round: the reader is expected to list it
  // with a backslash.
  file.references = {{"", "library/shared assets"}, {"", "other"}};
  return file;
}

// Generation 6 has no version text in its header: it comes from the build-settings object.
void addBuildSettings(SerializedFile& file, const std::string& version) {
  // Eight zero bytes stand ahead of the version text, the room that an empty list and one skipped
  // word take in the generation 7 row of the build-settings test.
  ObjectBytes settings(true);
  settings.i32(0).i32(0).str(version);
  SerializedObject object;
  object.pathId = 1;
  // The other sample objects leave type1 unset and are expected to report 114, so this one has to
  // state its own.
  object.type1 = 141;
  object.kind = 141;
  object.data = settings.bytes();
  // It goes in front, and the caller's file changes with it: the object loop below matches table
  // entries to file.objects by position, this one included.
  file.objects.insert(file.objects.begin(), object);
  // With the header text gone, the version the test sees can only have come from the object.
  file.version.reset();
}

TEST(AFSerialized, EveryGenerationReadsHeaderTreesObjectsAndReferences) {
  struct Case {
    int generation;
    bool little;
    // Generations 6 and 7 are expected to report platform 6, although sampleFile asks for 13.
    int32_t platform;
    const char* platformStr;
  } cases[] = {
      {6, true, 6, "Web"},       {7, true, 6, "Web"},        {8, true, 13, "Android"},
      {9, true, 13, "Android"},  {9, false, 13, "Android"},  {14, true, 13, "Android"},
      {15, true, 13, "Android"}, {16, true, 13, "Android"},  {17, true, 13, "Android"},
      {17, false, 13, "Android"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("generation " + std::to_string(c.generation) + (c.little ? " LE" : " BE"));
    SerializedFile file = sampleFile(c.generation, c.little);
    if (c.generation == 6) addBuildSettings(file, "5.6.4p2");
    // The layout is kept, not just its bytes, because the object loop compares offsets with
    // objectStarts.
    SerializedLayout layout = layoutSerialized(file);
    auto af = openSerialized(layout.bytes, "archive:/CAB-1/CAB-1");

    ASSERT_TRUE(af->valid);
    EXPECT_EQ(af->fileGen, c.generation);
    EXPECT_EQ(af->fileName, "CAB-1");
    EXPECT_EQ(af->platform, c.platform);
    EXPECT_EQ(af->platformStr, c.platformStr);
    // The condition groups as (little || generation <= 7), so only the big-endian rows of
    // generations 9 and 17 expect a big-endian stream.
    EXPECT_EQ(af->a_Stream.endian, c.little || c.generation <= 7 ? EndianType::LittleEndian : EndianType::BigEndian);
    if (c.generation == 6) {
      EXPECT_EQ(af->m_Version, "5.6.4p2");
      // Digits and letters are split apart: "5.6.4p2" gives the numbers 5, 6, 4, 2 and the build
      // type "p".
      EXPECT_EQ(af->version, (std::vector<int32_t>{5, 6, 4, 2}));
      EXPECT_EQ(af->buildType, (std::vector<std::string>{"p"}));
    } else {
      EXPECT_EQ(af->version, (std::vector<int32_t>{5, 6, 4, 1}));
      EXPECT_EQ(af->buildType, (std::vector<std::string>{"f"}));
    }

    ASSERT_EQ(af->ClassStructures.count(114), 1u);
    const auto& members = af->ClassStructures.at(114).members;
    // The tree comes out as a flat list, parents before children, with Level as the depth. The
    // class's root node is not listed, so its direct fields are level 0: m_Name is 0, its Array 1,
    // and that array's size and data 2.
    struct Expected {
      int level;
      const char* type;
      const char* name;
      int32_t flag;
    } expected[] = {
        {0, "string", "m_Name", kAlignFlag}, {1, "Array", "Array", kAlignFlag}, {2, "int", "size", 0},
        {2, "char", "data", 0},              {0, "int", "m_Value", 0},          {0, "vector", "m_Items", kAlignFlag},
        {1, "Array", "Array", 0},            {2, "int", "size", 0},             {2, "int", "data", 0},
        {0, "float", "m_Scale", 0},
    };
    // This has to stop the test on a mismatch, since the loop indexes expected by the position in
    // members.
    ASSERT_EQ(members.size(), std::size(expected));
    for (size_t i = 0; i < members.size(); ++i) {
      EXPECT_EQ(members[i].Level, expected[i].level) << i;
      EXPECT_EQ(members[i].Type, expected[i].type) << i;
      EXPECT_EQ(members[i].Name, expected[i].name) << i;
      EXPECT_EQ(members[i].Flag, expected[i].flag) << i;
      EXPECT_FALSE(members[i].alignBefore);
    }

    ASSERT_EQ(af->preloadTable.size(), file.objects.size());
    size_t i = 0;
    for (const APD& entry : af->preloadTable) {
      const SerializedObject& object = file.objects[i];
      EXPECT_EQ(entry.m_PathID, object.pathId);
      // Offsets in the table are positions in the whole file, not distances from the start of the
      // object data.
      EXPECT_EQ(entry.Offset, layout.objectStarts[i]);
      EXPECT_EQ(entry.Size, static_cast<int32_t>(object.data.size()));
      EXPECT_EQ(entry.fullSize, entry.Size);
      EXPECT_EQ(entry.sourceFile, af.get());
      EXPECT_FALSE(entry.Text);
      // From generation 16 an object names its class by row, so both types come from row 114 and
      // the kind 213 is not seen. Before that the object carries its own numbers: 114 and 213 for
      // the samples, 141 and 141 for the build settings.
      if (c.generation >= 16) {
        EXPECT_EQ(entry.Type1, 114);
        EXPECT_EQ(entry.Type2, 114);
      } else {
        EXPECT_EQ(entry.Type1, object.type1.value_or(114));
        EXPECT_EQ(entry.Type2, object.kind.value());
      }
      ++i;
    }

    // The file itself first, then its references with the path separators turned round.
    ASSERT_EQ(af->sharedAssetsList.size(), 3u);
    EXPECT_EQ(af->sharedAssetsList[0].fileName, "CAB-1");
    EXPECT_EQ(af->sharedAssetsList[0].Index, -1);
    EXPECT_EQ(af->sharedAssetsList[1].fileName, "library\\shared assets");
    EXPECT_EQ(af->sharedAssetsList[2].fileName, "other");
  }
}

// The build-settings reader steps over fields by version and generation before the version text.
TEST(AFSerialized, BuildSettingsLayoutByVersion) {
  // The word counts add up by condition. "4.2.0f1" in generation 8 has one word for all, one for
  // generation 8+ and one for the x.2 rule, which makes 3; "4.2.0a1" loses the last and has 2.
  // "3.1.0f1" in generation 7 keeps only the first.
  struct Case {
    int generation;
    const char* fileVersion;
    int lists;  // texts lists before the skipped words
    int words;  // 32-bit words skipped
  } cases[] = {
      {9, "5.6.4f1", 2, 4},  // a second list; words for all, generation 8+, 9+ and version 5
      {9, "4.3.1f1", 1, 4},  // 4.x with x above 2
      {8, "4.2.0f1", 1, 3},  // x.2 with a build type other than "a"
      {8, "4.2.0a1", 1, 2},
      {7, "3.1.0f1", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileVersion);
    SerializedFile file = sampleFile(c.generation, true);
    file.version = c.fileVersion;
    ObjectBytes settings;
    // Each list holds one text, so a reader that skips too few or too many lists starts the
    // version text at the wrong place.
    for (int i = 0; i < c.lists; ++i) settings.i32(1).str("Scene");
    for (int i = 0; i < c.words; ++i) settings.i32(-1);
    // This text differs from the file's own version, so finding it proves that it was read from
    // the object.
    settings.str("1.2.3x4").i32(0);
    // The object keeps its kind 213; BS is built on the entry directly, so the test does not
    // depend on the reader recognising build settings.
    file.objects[0].data = settings.bytes();
    auto af = openSerialized(writeSerialized(file));
    ASSERT_TRUE(af->valid);
    EXPECT_EQ(BS(*af->preloadTable.find(7)).m_Version, "1.2.3x4");
  }
}

TEST(AFSerialized, PlatformBytesDecideTheByteOrder) {
  // 0D 00 00 00 read big-endian is 0x0D000000: reversed to 13 and the rest read little-endian.
  SerializedFile file = sampleFile(9, true);
  engine::ByteBuffer bytes = writeSerialized(file);
  // 16 + 4 + 7 + 1 = 28: the platform number follows the version text and its terminating zero.
  size_t platformAt = 16 + 4 + std::strlen("5.6.4f1") + 1;
  EXPECT_EQ(engine::ByteBuffer(bytes.begin() + platformAt, bytes.begin() + platformAt + 4),
            (engine::ByteBuffer{0x0D, 0, 0, 0}));
  auto af = openSerialized(bytes);
  ASSERT_TRUE(af->valid);
  EXPECT_EQ(af->platform, 13);
  EXPECT_EQ(af->platformStr, "Android");
  EXPECT_EQ(af->a_Stream.endian, EndianType::LittleEndian);

  // A code without a name leaves the file valid and keeps its number. 200 is stored as C8 00 00
  // 00, which is negative when read big-endian as 32 bits, and must still come back as 200.
  struct Case {
    int32_t code;
    const char* name;
  } names[] = {{-2, "Quarn Package"}, {5, "PC"}, {7, "Web streamed"}, {25, "Linux"}, {29, "Wii U"},
               {3, "Unknown Platform"}, {200, "Unknown Platform"}};
  for (const Case& c : names) {
    file.platform = c.code;
    auto platformFile = openSerialized(writeSerialized(file));
    ASSERT_TRUE(platformFile->valid) << c.code;
    EXPECT_EQ(platformFile->platform, c.code);
    EXPECT_EQ(platformFile->platformStr, c.name);
  }
}

TEST(AFSerialized, NewLayoutClassKeysAndTypeRows) {
  SerializedFile file = sampleFile(16, true);
  SerializedClass script = holderClass(114);
  // Script index 3 turns the class key into -4, that is -1 - 3, while the class number beside it
  // stays 114.
  script.scriptIndex = 3;
  script.zeroHashMarker = true;  // the reader steps 16 bytes further
  SerializedClass plain = holderClass(1);
  // Only m_Name is left under the root. With its Array, size and data that makes the 4 members
  // checked below.
  plain.root.children.resize(1);
  file.classes = {script, plain};
  // Object 9 moves to the second row, so its types must become 1, while object 7 stays on row 0
  // and reports the key -4.
  file.objects[1].classIndex = 1;
  auto af = openSerialized(writeSerialized(file));
  ASSERT_TRUE(af->valid);
  EXPECT_EQ(af->classIDs, (std::vector<std::array<int32_t, 2>>{{-4, 114}, {1, 1}}));
  EXPECT_EQ(af->ClassStructures.count(-4), 1u);
  EXPECT_EQ(af->ClassStructures.at(1).members.size(), 4u);
  EXPECT_EQ(af->preloadTable.find(7)->Type1, -4);
  EXPECT_EQ(af->preloadTable.find(7)->Type2, 114);
  EXPECT_EQ(af->preloadTable.find(9)->Type1, 1);

  // Without type trees the rows are still there, and so are the objects.
  file.generation = 17;
  // Objects still find their class through the row index, so object 9 keeps Type2 1 although no
  // class structure was read.
  file.typeTrees = false;
  auto bare = openSerialized(writeSerialized(file));
  ASSERT_TRUE(bare->valid);
  EXPECT_FALSE(bare->baseDefinitions);
  EXPECT_TRUE(bare->ClassStructures.empty());
  EXPECT_EQ(bare->classIDs.size(), 2u);
  EXPECT_EQ(bare->preloadTable.size(), 2u);
  EXPECT_EQ(bare->preloadTable.find(9)->Type2, 1);
}

TEST(AFSerialized, SharedStringTable) {
  // A key is the offset of its text in one run of zero-terminated strings. The loop adds up length
  // + 1 and expects the sum to equal the next key, which catches a missing, misspelt or misplaced
  // entry. The last key is 1051 and the total 1057, so the last text has 5 characters.
  EXPECT_EQ(AF::baseStrings.size(), 101u);
  EXPECT_EQ(AF::baseStrings.begin()->first, 0);
  EXPECT_EQ(AF::baseStrings.rbegin()->first, 1051);
  size_t text = 0;
  for (const auto& [key, name] : AF::baseStrings) {
    EXPECT_EQ(static_cast<size_t>(key), text) << name;
    text += name.size() + 1;
  }
  EXPECT_EQ(text, 1057u);
  for (const char* name : {"SInt8", "UInt8", "short", "SInt16", "UInt16", "unsigned short", "int", "SInt32", "UInt32",
                           "unsigned int", "Type*", "long long", "SInt64", "UInt64", "unsigned long long", "float",
                           "double", "bool", "string", "TypelessData", "Array", "data", "size", "first", "second",
                           "m_Name", "vector", "map", "pair"})
    EXPECT_TRUE(sharedKey(name)) << name;

  // Shared references in both byte orders; a key the table lacks reads as its decimal text.
  for (bool little : {true, false}) {
    SerializedFile file = sampleFile(17, little);
    // Appended after the existing fields, so members[0] to members[9] keep their places and the
    // new one is members.back().
    file.classes[0].root.children.push_back(member("int", "m_Missing"));
    // The writer asks this function for a name's key. 9999 lies beyond the table's last key, 1051,
    // which forces the failed lookup.
    file.sharedName = [](const std::string& name) -> std::optional<uint16_t> {
      if (name == "m_Missing") return 9999;
      return sharedKey(name);
    };
    auto af = openSerialized(writeSerialized(file));
    ASSERT_TRUE(af->valid);
    const auto& members = af->ClassStructures.at(114).members;
    EXPECT_EQ(members[0].Type, "string");
    EXPECT_EQ(members[0].Name, "m_Name");
    EXPECT_EQ(members[5].Type, "vector");
    EXPECT_EQ(members[5].Name, "m_Items");
    EXPECT_EQ(members.back().Name, "9999");
  }
}

TEST(AFSerialized, VersionTexts) {
  // The expected lists show the rules. Each digit is its own number, except that 2, 0, 1, 7 at the
  // start merge into 2017; 2018 stays 2, 0, 1, 8. Each letter is its own build type. "2", "2.0"
  // and "2.0.1" match the start of 2017 but run out of digits, so the file is not valid, whereas
  // "2.1" already differs at the second digit and passes.
  struct Case {
    const char* text;
    std::vector<int32_t> version;
    std::vector<std::string> buildType;
    bool valid;
  } cases[] = {
      {"2017.4.3f1", {2017, 4, 3, 1}, {"f"}, true},
      {"5.6.4p2", {5, 6, 4, 2}, {"p"}, true},
      {"2018.1.0f2", {2, 0, 1, 8, 1, 0, 2}, {"f"}, true},
      {"4.7.2b.x9", {4, 7, 2, 9}, {"b", "x"}, true},
      {"5", {5}, {}, true},
      {"2.1", {2, 1}, {}, true},
      // Too few digits for the year check.
      {"final", {}, {}, false},
      {"2", {}, {}, false},
      {"2.0", {}, {}, false},
      {"2.0.1", {}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SerializedFile file = sampleFile(17, true);
    file.version = c.text;
    auto af = openSerialized(writeSerialized(file));
    EXPECT_EQ(af->valid, c.valid);
    // For a rejected text only the flag is checked; the version fields are not compared.
    if (!c.valid) continue;
    EXPECT_EQ(af->m_Version, c.text);
    EXPECT_EQ(af->version, c.version);
    EXPECT_EQ(af->buildType, c.buildType);
  }
  // The runner's re-parse of old files' versions does not merge the year.
  EXPECT_EQ(AF::versionDigits("2017.1.0f3"), (std::vector<int32_t>{2, 0, 1, 7, 1, 0, 3}));
}

TEST(AFSerialized, ObjectOffsetWrapsAt32Bits) {
  SerializedFile file = sampleFile(17, true);
  // 0xFFFFFFF0 is 2^32 - 16, so adding the data offset in 32 bits lands 16 bytes before it. A sum
  // kept in 64 bits would fail both checks.
  file.objects[0].rawOffset = 0xFFFFFFF0u;
  SerializedLayout layout = layoutSerialized(file);
  uint32_t dataOffset = static_cast<uint32_t>(layout.objectStarts[0]);  // the first object sits at it
  auto af = openSerialized(layout.bytes);
  ASSERT_TRUE(af->valid);
  EXPECT_EQ(af->preloadTable.find(7)->Offset, static_cast<uint32_t>(0xFFFFFFF0u + dataOffset));
  EXPECT_EQ(af->preloadTable.find(7)->Offset, dataOffset - 16);
}

// A file that is not valid keeps the reader's reason, for whoever drops it to report.
TEST(AFSerialized, UnreadableFilesAreNotValidAndSayWhy) {
  // The file is taken by value, so callers keep theirs unchanged. The word "valid" stands in for a
  // reason, which makes an accepted file fail the comparisons.
  auto whyInvalid = [](SerializedFile file) {
    auto af = openSerialized(writeSerialized(file));
    return af->valid ? std::string("valid") : af->error;
  };
  // 5 and 18 lie just outside the generations read above, 10 and 13 in the gap between 9 and 14.
  for (int generation : {5, 10, 13, 18}) {
    SerializedFile file = sampleFile(17, true);
    file.generation = generation;
    EXPECT_EQ(whyInvalid(file), "AF: unsupported generation " + std::to_string(generation));
  }
  SerializedFile duplicatePath = sampleFile(17, true);
  duplicatePath.objects[1].pathId = duplicatePath.objects[0].pathId;
  EXPECT_EQ(whyInvalid(duplicatePath), "AF: duplicate path id " + std::to_string(duplicatePath.objects[0].pathId));

  // The old layout refuses a repeated class, unlike the new layout further down, where the later
  // one wins.
  SerializedFile duplicateClass = sampleFile(9, true);
  duplicateClass.classes.push_back(duplicateClass.classes[0]);
  EXPECT_NE(whyInvalid(duplicateClass).find("AF: duplicate class id"), std::string::npos) << whyInvalid(duplicateClass);

  SerializedLayout cut = layoutSerialized(sampleFile(17, true));
  // The cut falls 10 bytes into the metadata, so the reader runs out of data partway through it.
  cut.bytes.resize(cut.metadataStart + 10);
  auto af = openSerialized(cut.bytes);
  EXPECT_FALSE(af->valid);
  EXPECT_NE(af->error.find("unexpected end of data reading"), std::string::npos) << af->error;
  EXPECT_EQ(openSerialized(writeSerialized(sampleFile(17, true)))->error, "");

  // The new layout replaces a class key it has seen.
  SerializedFile replacedClass = sampleFile(15, true);
  replacedClass.classes.push_back(holderClass(114));
  // Two fields remain: m_Name with its 3 nodes below, and m_Value, 5 members against 10 in the
  // first class. The count therefore tells which of the two was kept.
  replacedClass.classes.back().root.children.resize(2);
  auto replaced = openSerialized(writeSerialized(replacedClass));
  ASSERT_TRUE(replaced->valid);
  EXPECT_EQ(replaced->ClassStructures.at(114).members.size(), 5u);

  SerializedFile badRow = sampleFile(17, true);
  badRow.objects[1].classIndex = 1;  // no such type row
  EXPECT_NE(whyInvalid(badRow).find("out of range"), std::string::npos) << whyInvalid(badRow);
}

// Counts far beyond the bytes left are refused at once, before anything is allocated or looped over.
TEST(AFSerialized, HugeCountsFailAtOnce) {
  SerializedFile empty;
  empty.generation = 17;
  empty.version = "5.6.4f1";
  engine::ByteBuffer base = writeSerialized(empty);
  // 16 + 4 + 7 + 1 + 4 + 1 = 33. With nothing listed, the four counts follow each other 4 bytes
  // apart, which is what the field offsets rely on.
  size_t classCountAt = 16 + 4 + std::strlen("5.6.4f1") + 1 + 4 + 1;
  for (size_t field : {0, 4, 8, 12}) {  // classes, objects, script references, references
    engine::ByteBuffer bytes = base;
    int32_t huge = 2000000000;
    std::memcpy(bytes.data() + classCountAt + field, &huge, 4);
    EXPECT_FALSE(openSerialized(bytes)->valid) << field;
  }
  // The unpatched bytes must open, or the failures above would prove nothing about the counts.
  ASSERT_TRUE(openSerialized(base)->valid);

  SerializedFile one = empty;
  one.classes = {holderClass(114)};
  engine::ByteBuffer tree = writeSerialized(one);
  // 33 + 4 for the class count + 23 bytes of the class row = 60, where the node count sits, with
  // the string buffer size right after it.
  size_t nodeCountAt = classCountAt + 4 + 4 + 3 + 16;
  for (size_t field : {0, 4}) {  // node count, string buffer size
    engine::ByteBuffer bytes = tree;
    int32_t huge = 0x7FFFFFFF;
    std::memcpy(bytes.data() + nodeCountAt + field, &huge, 4);
    EXPECT_FALSE(openSerialized(bytes)->valid) << field;
  }
  ASSERT_TRUE(openSerialized(tree)->valid);
}

TEST(AFSerialized, DeepOldLayoutTreeIsRefused) {
  SerializedFile file = sampleFile(9, true);
  TreeNode deep = member("int", "leaf");
  // Each pass wraps the tree built so far in one more node, leaving the leaf below 300 parents.
  // The reader has to give up on such depth with a file that is not valid.
  for (int i = 0; i < 300; ++i) deep = member("Node", "n", 0, {deep});
  file.classes[0].root.children = {deep};
  EXPECT_FALSE(openSerialized(writeSerialized(file))->valid);
}

}  // namespace
