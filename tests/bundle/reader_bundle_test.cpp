// The bundle the player wires into the engine: text assets out of real bundles made by the writer,
// the engine's load from memory at once and as a request done on a later frame, and the script
// loader's bundle mode on top.
#include "bundle/ReaderBundle.h"

#include <gtest/gtest.h>

#include "boot/LuaFileUtils.h"
#include "platform/engine/Assets.h"
#include "platform/engine/BundleRequest.h"
#include "platform/engine/Engine.h"
#include "platform/engine/HostError.h"
#include "platform/engine/Log.h"
#include "writer/ContainerSamples.h"
#include "writer/SampleAssets.h"

using namespace bundle_writer;

namespace {

const std::string kBinary("\x5D\x00\x00\x80\x00 packed\x00tail", 18);

std::string text(const engine::Bytes& bytes) { return bytes ? asString(*bytes) : "<null>"; }

engine::Bytes shared(engine::ByteBuffer bytes) { return std::make_shared<engine::FixedBuffer>(std::move(bytes)); }

// Two serialized files (little-endian generation 17, big-endian generation 9) and an inner file that
// is no serialized file at all.
engine::ByteBuffer mixedBundle() {
  SerializedFile little = textAssetFile({{"main.lua", "print('main')"}, {"login.lua.bytes", kBinary}, {"main.lua", "later"}});
  SerializedFile big;
  big.generation = 9;
  big.littleEndian = false;
  big.version = "5.6.4p2";
  big.classes = {textAssetClass()};
  SerializedObject object;
  object.data = textAssetBytes({"big.txt", "from a big-endian file"}, false);
  big.objects = {object};
  return writeFormat6({{"CAB-1", writeSerialized(little)},
                       {"CAB-2", writeSerialized(big)},
                       {"CAB-3.resS", randomBytes(300, 3)}});
}

TEST(ReaderBundle, ServesTextAssetsOfEveryInnerFileByName) {
  engine::ByteBuffer bytes = mixedBundle();
  // A reused read buffer is longer than the bundle: the rest holds whatever an earlier read left.
  engine::ByteBuffer padded = bytes;
  padded.resize(bytes.size() + 4096, 0xEE);
  for (const auto& input : {bytes, padded}) {
    ReaderBundle bundle(shared(input));
    EXPECT_EQ(bundle.textAssetCount(), 3u);
    EXPECT_EQ(text(bundle.loadTextAsset("main.lua")), "print('main')");  // the first of a name
    EXPECT_EQ(text(bundle.loadTextAsset("main.lua.bytes")), "print('main')");
    EXPECT_EQ(text(bundle.loadTextAsset("login.lua.bytes")), kBinary);
    EXPECT_EQ(text(bundle.loadTextAsset("big.txt")), "from a big-endian file");
    for (const char* absent : {"main", "login.lua", "big", "", ".lua", "other.lua.bytes"})
      EXPECT_EQ(bundle.loadTextAsset(absent), nullptr) << absent;

    EXPECT_FALSE(bundle.unloaded());
    bundle.unload(true);
    EXPECT_TRUE(bundle.unloaded());
    EXPECT_EQ(bundle.loadTextAsset("main.lua"), nullptr);
  }
}

TEST(ReaderBundle, DamagedAssetsAreLeftOutAndOtherBytesRefused) {
  SerializedFile file = textAssetFile({{"good", "kept"}, {"bad", "x"}, {"worse", "y"}});
  ObjectBytes beyond;  // a script length past the object's end
  beyond.str("bad").i32(1 << 20).i32(0);
  file.objects[1].data = beyond.bytes();
  ObjectBytes negative;
  negative.i32(-5).i32(0);
  file.objects[2].data = negative.bytes();
  ReaderBundle bundle(shared(sampleBundle({file})));
  EXPECT_EQ(bundle.textAssetCount(), 1u);
  EXPECT_EQ(text(bundle.loadTextAsset("good")), "kept");
  EXPECT_EQ(bundle.loadTextAsset("bad"), nullptr);

  EXPECT_THROW(ReaderBundle(shared(randomBytes(64, 1))), engine::HostError);
  EXPECT_THROW(ReaderBundle(engine::Bytes{}), engine::HostError);

  // Cut anywhere, the bundle is refused or loads what is whole; nothing is read outside the bytes.
  engine::ByteBuffer whole = sampleBundle({textAssetFile({{"a", "alpha"}, {"b", "beta"}})});
  for (size_t length = 0; length < whole.size(); ++length) {
    engine::ByteBuffer cut(whole.begin(), whole.begin() + static_cast<long>(length));
    try {
      ReaderBundle partial(shared(cut));
      EXPECT_LE(partial.textAssetCount(), 2u);
    } catch (const engine::HostError&) {
    }
  }
}

class EngineBundles : public ::testing::Test {
 protected:
  EngineBundles() {
    engine_.assets().setBundleFactory([](const engine::Bytes& b) { return std::make_shared<ReaderBundle>(b); });
    token_ = engine::Log::subscribe([this](engine::LogLevel level, std::string_view message, std::string_view) {
      if (level == engine::LogLevel::Error) errors_.emplace_back(message);
    });
  }
  ~EngineBundles() override { engine::Log::unsubscribe(token_); }

  engine::Engine engine_{engine::EngineSettings{.dataPath = "/pkg.apk", .persistentDataPath = "/tmp"}};
  std::vector<std::string> errors_;
  int token_ = 0;
};

TEST_F(EngineBundles, LoadsAtOnceOrOnTheNextFrame) {
  engine::Bytes bytes = shared(sampleBundle({textAssetFile({{"main.lua", "print(1)"}})}));
  auto now = engine_.assets().loadBundleFromMemory(bytes);
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(text(now->loadTextAsset("main.lua")), "print(1)");

  engine_.runFrame();
  auto request = engine_.assets().loadBundleFromMemoryAsync(bytes);
  // The bytes are read by now: a reader may reuse their buffer at once.
  std::fill(bytes->begin(), bytes->end(), 0);
  EXPECT_FALSE(request->isDone());
  EXPECT_EQ(request->bundle(), nullptr);
  engine_.runFrame();
  EXPECT_TRUE(request->isDone());
  ASSERT_NE(request->bundle(), nullptr);
  EXPECT_EQ(text(request->bundle()->loadTextAsset("main.lua")), "print(1)");

  // No bytes, or bytes that hold no bundle: no bundle, an error line, and still a request that ends.
  EXPECT_EQ(engine_.assets().loadBundleFromMemory(nullptr), nullptr);
  auto failed = engine_.assets().loadBundleFromMemoryAsync(shared(randomBytes(40, 2)));
  EXPECT_FALSE(failed->isDone());
  engine_.runFrame();
  EXPECT_TRUE(failed->isDone());
  EXPECT_EQ(failed->bundle(), nullptr);
  ASSERT_EQ(errors_.size(), 2u);
  EXPECT_NE(errors_[1].find("no asset bundle"), std::string::npos) << errors_[1];
}

TEST_F(EngineBundles, ScriptLoaderBundleModeReadsNamedTextAssets) {
  LuaFileUtils::instance.reset();
  auto loader = LuaFileUtils::New();
  loader->beZip = true;
  loader->AddSearchBundle("lua", engine_.assets().loadBundleFromMemory(
                                     shared(sampleBundle({textAssetFile({{"main.lua", "return 'main'"}})}))));
  loader->AddSearchBundle("lua_ui_panel",
                          engine_.assets().loadBundleFromMemory(shared(sampleBundle(
                              {textAssetFile({{"login.lua.bytes", "return 'login'"}})}))));
  int32_t size = -1;
  EXPECT_EQ(text(loader->ReadFile("main", size)), "return 'main'");
  EXPECT_EQ(size, 13);
  EXPECT_EQ(text(loader->ReadFile("UI/Panel/login", size)), "return 'login'");
  EXPECT_EQ(size, 14);
  EXPECT_EQ(loader->ReadFile("UI/Panel/logout", size), nullptr);
  EXPECT_EQ(size, 0);

  auto bundle = loader->zipMap.at("lua");
  loader->Dispose();
  EXPECT_TRUE(bundle->unloaded());
  LuaFileUtils::instance.reset();
}

}  // namespace
