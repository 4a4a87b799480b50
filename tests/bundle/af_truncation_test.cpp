#include <gtest/gtest.h>

#include "bundle/Describe.h"
#include "bundle/T2D.h"
#include "platform/engine/HostError.h"
#include "writer/SerializedSamples.h"

using namespace bundle_writer;

namespace {

// A small file of each layout: a described object, a texture and one reference.
SerializedLayout smallFile(int generation) {
  SerializedFile file;
  file.generation = generation;
  file.version = "2017.4.3f1";
  SerializedClass texture;
  texture.classId = 28;
  texture.root = member("Texture", "Base");
  file.classes = {holderClass(114), texture};
  SerializedObject described;
  described.pathId = 1;
  described.kind = 213;
  described.data = holderBytes(true, "name", 3, {1, 2, 3}, 2.0f);
  // Generation 6 keeps the default version 2.5.0f5: a one-byte mip flag and no later fields.
  bool v2017 = generation > 6;
  ObjectBytes pixels;
  pixels.str("tex").i32(4).i32(4).i32(16).i32(4);
  if (v2017)
    pixels.i32(1);
  else
    pixels.boolean(false);
  pixels.boolean(false).boolean(false).align4();
  pixels.i32(1).i32(2).i32(0).i32(1).num(0.0f).i32(0);
  if (v2017) pixels.i32(0).i32(0).i32(0).i32(0);
  pixels.i32(16);
  pixels.raw(engine::ByteBuffer(16, 0x5A));
  SerializedObject image;
  image.pathId = 2;
  image.classIndex = 1;
  image.data = pixels.bytes();
  file.objects = {described, image};
  file.references = {{"", ""}};
  return layoutSerialized(file);
}

// Reads every object the way the decode job does; only HostError may come out.
void readObjects(AF& af) {
  for (APD& entry : af.preloadTable) {
    try {
      if (entry.Type1 == 28) {
        T2D texture(entry, true);
      } else {
        DescriptionDictionary dic;
        Describe::collect(entry, dic);
      }
    } catch (const engine::HostError&) {
    }
  }
}

TEST(AFTruncation, EveryCutFailsCleanly) {
  for (int generation : {6, 9, 15, 17}) {
    SCOPED_TRACE(generation);
    SerializedLayout layout = smallFile(generation);
    {
      auto whole = openSerialized(layout.bytes);
      ASSERT_TRUE(whole->valid);
      DescriptionDictionary dic;
      Describe::collect(*whole->preloadTable.find(1), dic);
      EXPECT_EQ(dic.size(), 4u);
      EXPECT_EQ(T2D(*whole->preloadTable.find(2), true).d->size(), 16u);
    }
    bool metadataAtEnd = generation <= 8;
    for (size_t cut = 0; cut < layout.bytes.size(); ++cut) {
      engine::ByteBuffer bytes(layout.bytes.begin(), layout.bytes.begin() + static_cast<std::ptrdiff_t>(cut));
      auto af = openSerialized(bytes);
      if (metadataAtEnd || cut < layout.metadataEnd) {
        EXPECT_FALSE(af->valid) << cut;
        continue;
      }
      EXPECT_TRUE(af->valid) << cut;
      readObjects(*af);
      if (cut < layout.objectStarts[0] + 8) {
        DescriptionDictionary dic;
        EXPECT_THROW(Describe::collect(*af->preloadTable.find(1), dic), engine::HostError) << cut;
      }
    }
  }
}

TEST(AFTruncation, DamagedBytesNeverCrash) {
  for (int generation : {6, 9, 15, 17}) {
    SerializedLayout layout = smallFile(generation);
    for (size_t at = 0; at < layout.bytes.size(); ++at) {
      for (uint8_t value : {0x00, 0x7F, 0xFF}) {
        engine::ByteBuffer bytes = layout.bytes;
        bytes[at] = value;
        auto af = openSerialized(bytes);
        if (af->valid) readObjects(*af);
      }
    }
  }
}

}  // namespace
