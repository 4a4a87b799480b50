/*
 * Parses hand-built texture objects with T2D and checks which optional fields each engine version
 * carries. A Layout picks the fields, textureBytes writes them in file order, and textureFile
 * wraps the bytes in a one-object serialized file and opens it; T2D then reads the entry with path
 * id 5. Layout and version text must agree, or the fields after the first difference shift. The
 * second constructor argument picks the form: true takes the image bytes, false names the entry
 * and sets its full size.
 */
#include <gtest/gtest.h>

#include "bundle/T2D.h"
#include "platform/engine/HostError.h"
#include "writer/SerializedSamples.h"

using namespace bundle_writer;

namespace {

// Which optional fields a texture object of a version carries.
struct Layout {
  bool mipFlag;       // one-byte mip flag instead of a 32-bit mip count
  bool settings2017;  // two 32-bit values after the wrap mode
  bool lightmap;
  bool colorSpace;
  bool streamed;      // image data size 0, then offset, size and resource path
};

const engine::ByteBuffer kPixels = {1, 2, 3, 4, 5, 6, 7, 8};

// The values 1 to 8 differ from each other, so a field that is skipped or read twice shows as a
// wrong number in the checks.
engine::ByteBuffer textureBytes(const Layout& l, bool packagePrefix = false, const std::string& path = "res.resS") {
  ObjectBytes b;
  // These are 4 + 4 + 8 + 4 + 8 = 28 bytes. A reader that did not skip them would take the first
  // zero for the length of the name.
  if (packagePrefix) b.i32(0).i32(0).num<int64_t>(11).i32(0).num<int64_t>(12);
  b.str("tex").i32(64).i32(32).i32(2048).i32(52);
  if (l.mipFlag)
    b.boolean(true);
  else
    b.i32(7);
  // With the mip flag three one-byte values precede the padding, without it two; align4 brings
  // both to a four-byte boundary for the integers that follow.
  b.boolean(true).boolean(false).align4();
  b.i32(1).i32(2).i32(3).i32(4).num(0.5f).i32(5);
  if (l.settings2017) b.i32(-1).i32(-1);
  if (l.lightmap) b.i32(6);
  if (l.colorSpace) b.i32(8);
  if (l.streamed) {
    // Padding after the path: a text that ends exactly at the end of the file reads as empty.
    b.i32(0).num<uint32_t>(4096).num<uint32_t>(1000).str(path).i32(0);
  } else {
    b.i32(static_cast<int32_t>(kPixels.size())).raw(kPixels);
  }
  return b.bytes();
}

// With typeTrees off the file carries no field descriptions, so T2D has to derive the layout from
// the version text. The entries live in the returned file, which must outlast references to them.
std::unique_ptr<AF> textureFile(const std::string& version, const engine::ByteBuffer& object, int32_t platform = 13) {
  SerializedFile file;
  file.version = version;
  file.platform = platform;
  file.typeTrees = false;
  SerializedClass cls;
  cls.classId = 28;
  file.classes = {cls};
  SerializedObject texture;
  texture.pathId = 5;
  texture.data = object;
  file.objects = {texture};
  return openSerialized(writeSerialized(file));
}

// Neighbouring rows bracket the changes: colour space is absent in 3.4.0f1 and present in 3.5.7f6,
// and the one-byte mip flag of 5.1.0f1 is a 32-bit count in 5.2.0f1. The pair after the wrap mode
// belongs to 2017 and is absent again in 6.0.0f1.
TEST(T2DTexture, EveryVersionBranch) {
  struct Case {
    const char* version;
    Layout layout;
  } cases[] = {
      {"2.6.1f1", {true, false, false, false, false}},
      {"2018.1.0f2", {true, false, false, false, false}},  // read as a version-2 file
      {"3.4.0f1", {true, false, true, false, false}},
      {"3.5.7f6", {true, false, true, true, false}},
      {"4.7.2f1", {true, false, true, true, false}},
      {"5.1.0f1", {true, false, true, true, false}},
      {"5.2.0f1", {false, false, true, true, false}},
      {"5.3.0f1", {false, false, true, true, true}},
      {"5.6.4p2", {false, false, true, true, false}},
      {"2017.4.3f1", {false, true, true, true, false}},
      {"2017.4.3f1", {false, true, true, true, true}},
      {"6.0.0f1", {false, false, true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.version) + (c.layout.streamed ? " streamed" : ""));
    engine::ByteBuffer object = textureBytes(c.layout);
    auto af = textureFile(c.version, object);
    ASSERT_TRUE(af->valid);
    APD& entry = *af->preloadTable.find(5);
    T2D t(entry, true);
    EXPECT_EQ(t.n, "tex");
    EXPECT_EQ(t.a, 64);
    EXPECT_EQ(t.b, 32);
    EXPECT_EQ(t.m_CompleteImageSize, 2048);
    EXPECT_EQ(t.tt, 52);
    EXPECT_EQ(t.m_MipMap, c.layout.mipFlag);
    EXPECT_TRUE(t.m_IsReadable);
    EXPECT_FALSE(t.m_ReadAllowed);
    EXPECT_EQ(t.m_ImageCount, 1);
    EXPECT_EQ(t.m_TextureDimension, 2);
    EXPECT_EQ(t.m_FilterMode, 3);
    EXPECT_EQ(t.m_Aniso, 4);
    EXPECT_EQ(t.m_MipBias, 0.5f);
    EXPECT_EQ(t.m_WrapMode, 5);
    EXPECT_EQ(t.m_LightmapFormat, c.layout.lightmap ? 6 : 0);
    EXPECT_EQ(t.m_ColorSpace, c.layout.colorSpace ? 8 : 0);
    if (c.layout.streamed) {
      // The object stores 0 as its image data size; the 1000 comes from the size field next to the
      // offset.
      EXPECT_EQ(t.image_data_size, 1000);
      EXPECT_EQ(t.offset, 4096u);
      EXPECT_EQ(t.size, 1000u);
      EXPECT_EQ(t.path, "res.resS");
      EXPECT_EQ(t.d, nullptr);
    } else {
      EXPECT_EQ(t.image_data_size, 8);
      EXPECT_FALSE(t.path);
      ASSERT_NE(t.d, nullptr);
      EXPECT_EQ(*t.d, kPixels);
    }
    EXPECT_FALSE(entry.Text);  // only the annotating form names the entry
  }
}

TEST(T2DTexture, AnnotatingFormNamesTheEntryAndCountsExternalData) {
  Layout streamed{false, false, true, true, true};
  auto af = textureFile("5.3.0f1", textureBytes(streamed));
  APD& entry = *af->preloadTable.find(5);
  T2D t(entry, false);
  EXPECT_EQ(entry.Text, "tex");
  // The 1000 bytes lie in the resource file, outside the object, so they are added to the entry's
  // own size. Inline data is already part of Size.
  EXPECT_EQ(entry.fullSize, entry.Size + 1000);
  EXPECT_EQ(t.d, nullptr);

  Layout inlineData{false, false, true, true, false};
  auto plain = textureFile("5.3.0f1", textureBytes(inlineData));
  APD& plainEntry = *plain->preloadTable.find(5);
  T2D p(plainEntry, false);
  EXPECT_EQ(plainEntry.Text, "tex");
  EXPECT_EQ(plainEntry.fullSize, plainEntry.Size);
  EXPECT_EQ(p.d, nullptr);

  // An empty resource path means the bytes follow in the object.
  ObjectBytes emptyPath;
  // After the path come four padding bytes and these 1000; the stored size of 1000 decides how
  // many are taken.
  emptyPath.raw(textureBytes(streamed, false, "")).raw(engine::ByteBuffer(1000, 0xEE));
  auto local = textureFile("5.3.0f1", emptyPath.bytes());
  APD& localEntry = *local->preloadTable.find(5);
  T2D l(localEntry, true);
  ASSERT_NE(l.d, nullptr);
  EXPECT_EQ(l.d->size(), 1000u);
  T2D la(localEntry, false);
  EXPECT_EQ(localEntry.fullSize, localEntry.Size);
}

TEST(T2DTexture, PackagePlatformHasAPrefixBeforeTheName) {
  Layout layout{false, true, true, true, false};
  auto af = textureFile("2017.4.3f1", textureBytes(layout, true), -2);
  ASSERT_TRUE(af->valid);
  EXPECT_EQ(af->platform, -2);
  T2D t(*af->preloadTable.find(5), true);
  EXPECT_EQ(t.n, "tex");
  EXPECT_EQ(*t.d, kPixels);
}

TEST(T2DTexture, ShortDataAndShortVersions) {
  // Image bytes cut short by the end of the file: what is there is taken.
  Layout layout{false, true, true, true, false};
  engine::ByteBuffer object = textureBytes(layout);
  // Drops three of the eight image bytes. The declared size stays 8 while the data has 5, so code
  // that uses both must not assume they agree.
  object.resize(object.size() - 3);
  auto af = textureFile("2017.4.3f1", object);
  T2D t(*af->preloadTable.find(5), true);
  EXPECT_EQ(t.image_data_size, 8);
  EXPECT_EQ(*t.d, engine::ByteBuffer(kPixels.begin(), kPixels.end() - 3));

  // A fixed field past the end fails with a message.
  engine::ByteBuffer header(object.begin(), object.begin() + 20);
  auto cut = textureFile("2017.4.3f1", header);
  EXPECT_THROW(T2D(*cut->preloadTable.find(5), true), engine::HostError);

  // Versions too short for the comparisons made.
  for (const char* version : {"5", "3"}) {
    auto bad = textureFile(version, textureBytes(layout));
    ASSERT_TRUE(bad->valid) << version;
    EXPECT_THROW(T2D(*bad->preloadTable.find(5), true), engine::HostError) << version;
  }
}

}  // namespace
