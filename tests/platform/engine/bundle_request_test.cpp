// Asset-bundle loads from memory as requests: done on a later frame, whichever part of the frame
// started them, and a frame-stepped task can wait for one.
#include "platform/engine/BundleRequest.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/engine/AssetBundle.h"
#include "platform/engine/Assets.h"
#include "platform/engine/Component.h"
#include "platform/engine/Engine.h"

using namespace engine;

namespace {

// Starts a load from its per-frame routine on a chosen frame, so the request begins mid-frame.
class Starter : public Component {
 public:
  int64_t onFrame = 0;
  std::shared_ptr<BundleRequest> request;
  bool doneWhenStarted = true;
  void update() override {
    if (engine().time().frameCount() != onFrame) return;
    request = engine().assets().loadBundleFromMemoryAsync(bytesFrom("main"));
    doneWhenStarted = request->isDone();
  }
};

class BundleRequestTest : public ::testing::Test {
 protected:
  BundleRequestTest() {
    engine_.assets().setBundleFactory([](const Bytes& b) -> std::shared_ptr<AssetBundle> {
      if (std::string(b->begin(), b->end()) != "main") throw std::runtime_error("not a bundle");
      auto bundle = std::make_shared<MemoryBundle>();
      bundle->addTextAsset("main.lua", "print(1)");
      return bundle;
    });
  }
  Engine engine_{EngineSettings{.dataPath = "/pkg.apk", .persistentDataPath = "/tmp"}};
};

TEST_F(BundleRequestTest, DoneOnTheFrameAfterTheOneThatStartedIt) {
  // Before the first frame, and in the middle of the third.
  auto early = engine_.assets().loadBundleFromMemoryAsync(bytesFrom("main"));
  auto& starter = engine_.createObject("starter").addComponent<Starter>();
  starter.onFrame = 3;
  EXPECT_FALSE(early->isDone());
  EXPECT_EQ(early->bundle(), nullptr);
  engine_.runFrame();
  ASSERT_TRUE(early->isDone());
  ASSERT_NE(early->bundle(), nullptr);
  EXPECT_NE(early->bundle()->loadTextAsset("main.lua"), nullptr);

  engine_.runFrame();
  engine_.runFrame();
  ASSERT_NE(starter.request, nullptr);
  EXPECT_FALSE(starter.doneWhenStarted);
  EXPECT_FALSE(starter.request->isDone());
  engine_.runFrame();
  EXPECT_TRUE(starter.request->isDone());
  EXPECT_NE(starter.request->bundle(), nullptr);
}

TEST_F(BundleRequestTest, AFailedLoadStillEndsWithNoBundle) {
  for (const Bytes& bytes : {Bytes{}, bytesFrom("garbage")}) {
    auto request = engine_.assets().loadBundleFromMemoryAsync(bytes);
    EXPECT_FALSE(request->isDone());
    engine_.runFrame();
    EXPECT_TRUE(request->isDone());
    EXPECT_EQ(request->bundle(), nullptr);
  }
}

TEST(BundleRequestWithoutEngine, IsDoneAtOnce) {
  auto bundle = std::make_shared<MemoryBundle>();
  BundleRequest request(bundle, nullptr, 0);
  EXPECT_TRUE(request.isDone());
  EXPECT_EQ(request.bundle(), bundle);

  // A request whose engine has gone can see no later frame: it must not wait for ever.
  std::shared_ptr<BundleRequest> orphan;
  {
    Engine gone{EngineSettings{.dataPath = "/pkg.apk", .persistentDataPath = "/tmp"}};
    orphan = std::make_shared<BundleRequest>(bundle, &gone, gone.time().frameCount());
    EXPECT_FALSE(orphan->isDone());
  }
  EXPECT_TRUE(orphan->isDone());
  EXPECT_EQ(orphan->bundle(), bundle);
}

class Waiter : public Component {
 public:
  std::shared_ptr<BundleRequest> request;
  int64_t resumedOn = -1;
  void start() override { startTask(wait()); }
  Task wait() {
    request = engine().assets().loadBundleFromMemoryAsync(bytesFrom("main"));
    co_await *request;
    resumedOn = engine().time().frameCount();
  }
};

TEST_F(BundleRequestTest, ATaskWaitsForTheRequest) {
  auto& waiter = engine_.createObject("waiter").addComponent<Waiter>();
  engine_.runFrame();
  EXPECT_EQ(waiter.resumedOn, -1);
  engine_.runFrame();
  EXPECT_EQ(waiter.resumedOn, 2);
  EXPECT_NE(waiter.request->bundle(), nullptr);
}

}  // namespace
