/*
 * Checks which tracked assets a sweep lets go and how a bundle made from bytes joins them. The
 * registry holds a strong reference of its own, so the tests drop their pointers first and then
 * read from the sweep how many assets went.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/engine/AssetBundle.h"
#include "platform/engine/Assets.h"
#include "platform/engine/Texture.h"

using namespace engine;

TEST(Assets, UnloadsOnlyWhatNothingElseHolds) {
  Assets assets;
  auto kept = std::make_shared<Texture>(2, 2, TextureFormat::RGB565, false);
  auto dropped = std::make_shared<Texture>(2, 2, TextureFormat::RGB565, false);
  std::weak_ptr<Texture> watch = dropped;
  assets.track(kept);
  assets.track(dropped);
  assets.track(dropped);  // once is enough
  assets.track(nullptr);
  EXPECT_EQ(assets.tracked(), 2u);

  // Both textures still have an owner in the test, so nothing goes. The registry's own reference
  // does not count as use.
  EXPECT_EQ(assets.unloadUnused(), 0u);
  dropped.reset();
  EXPECT_FALSE(watch.expired());  // the registry still holds it
  EXPECT_EQ(assets.unloadUnused(), 1u);
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(assets.tracked(), 1u);

  kept.reset();
  EXPECT_EQ(assets.unloadUnused(), 1u);
  EXPECT_EQ(assets.unloadUnused(), 0u);
}

TEST(Assets, LoadsBundlesThroughTheFactory) {
  Assets assets;
  Bytes bytes = bytesFrom("bundle bytes");
  EXPECT_EQ(assets.loadBundleFromMemory(bytes), nullptr);  // no factory wired in

  int calls = 0;
  assets.setBundleFactory([&](const Bytes& b) -> std::shared_ptr<AssetBundle> {
    ++calls;
    auto bundle = std::make_shared<MemoryBundle>();
    bundle->addTextAsset("main", std::string(b->begin(), b->end()));
    return bundle;
  });
  // Null bytes are turned away before the factory, which would dereference them.
  EXPECT_EQ(assets.loadBundleFromMemory(nullptr), nullptr);
  EXPECT_EQ(calls, 0);

  auto bundle = assets.loadBundleFromMemory(bytes);
  ASSERT_NE(bundle, nullptr);
  EXPECT_EQ(calls, 1);
  Bytes main = bundle->loadTextAsset("main");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(std::string(main->begin(), main->end()), "bundle bytes");
  EXPECT_EQ(bundle->loadTextAsset("other"), nullptr);
  EXPECT_EQ(assets.tracked(), 1u);
  EXPECT_EQ(assets.unloadUnused(), 0u);  // the caller still holds it

  EXPECT_FALSE(bundle->unloaded());
  bundle->unload(true);
  EXPECT_TRUE(bundle->unloaded());
  EXPECT_EQ(bundle->loadTextAsset("main"), nullptr);
  // Unloading empties the bundle but does not end its tracking; that takes the release of this
  // last outside reference and a sweep.
  bundle.reset();
  EXPECT_EQ(assets.unloadUnused(), 1u);
}
