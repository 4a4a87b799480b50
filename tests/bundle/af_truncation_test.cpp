#include <gtest/gtest.h>

#include "archive/SevenZipHelper.h"
#include "bundle/BF.h"
#include "bundle/Describe.h"
#include "bundle/T2D.h"
#include "platform/engine/HostError.h"
#include "writer/Container.h"
#include "writer/SerializedSamples.h"

using namespace bundle_writer;

namespace {

// A small file of each layout: a described object, a texture and one reference.
SerializedLayout smallFile(int generation) {
  SerializedFile file;
  file.generation = generation;
  file.version = "2017.4.3f1";
  file.classes = {holderClass(114), textureClass()};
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

// A whole bundle the way the decode job takes it: the container, each inner file, then its objects.
// Every cut and every flipped byte ends in an error message, a file that is not valid, or objects
// read (or refused) one by one; never in a crash or a runaway allocation.
TEST(AFTruncation, WholeBundleCutOrDamagedAtEveryByte) {
  BF::StreamDecompress = [](std::shared_ptr<engine::MemoryStream> in) { return SevenZipHelper::StreamDecompress(*in); };
  BF::StreamDecompressSize = [](std::shared_ptr<engine::MemoryStream> in, int64_t size) {
    return SevenZipHelper::StreamDecompress(*in, size);
  };
  // Opens the bundle; false when it failed with a message.
  auto openAll = [](const engine::ByteBuffer& bytes, size_t* validFiles) {
    try {
      BF bundle(bytes);
      for (const MemoryAssetsFile& inner : bundle.MemoryAssetsFileList) {
        auto af = openSerialized(*inner.memStream->toArray(), inner.fileName);
        if (!af->valid) continue;
        ++*validFiles;
        readObjects(*af);
      }
      return true;
    } catch (const engine::HostError& e) {
      EXPECT_GT(std::string(e.what()).size(), 10u);
      return false;
    }
  };
  std::vector<InnerFile> inner = {{"CAB-1", smallFile(17).bytes}, {"CAB-2", smallFile(9).bytes}};
  struct Case {
    const char* what;
    Format6 options;
  } cases[] = {
      {"LZ4 in small blocks", {.blockSize = 256}},
      {"LZMA", {.infoCodec = kLzma, .blockFlags = {kLzma}}},
      {"stored", {.infoCodec = kStored, .blockFlags = {kStored}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine::ByteBuffer bundle = writeFormat6(inner, c.options);
    size_t valid = 0;
    ASSERT_TRUE(openAll(bundle, &valid));
    ASSERT_EQ(valid, 2u);
    for (size_t at = 0; at < bundle.size(); ++at) {
      size_t ignored = 0;
      // Past the signature, every cut loses blocks the directory needs.
      bool opened = openAll(engine::ByteBuffer(bundle.begin(), bundle.begin() + static_cast<std::ptrdiff_t>(at)), &ignored);
      if (at >= 8) {
        EXPECT_FALSE(opened) << "cut at " << at;
      }
      engine::ByteBuffer damaged = bundle;
      damaged[at] ^= 0xFF;
      openAll(damaged, &ignored);
    }
  }
  BF::StreamDecompress = nullptr;
  BF::StreamDecompressSize = nullptr;
}

}  // namespace
