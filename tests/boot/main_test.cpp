// The boot component's own rules, in process: the unpacking percent and the package-mode hooks.
#include <gtest/gtest.h>

#include <filesystem>

#include "boot/Main.h"
#include "package/AndroidZip.h"
#include "platform/android/Activity.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Image.h"
#include "platform/engine/Text.h"
#include "support/TestSupport.h"

using namespace testing_support;

namespace {

// Members are built in declaration order, and that order matters: the engine reads paths under
// dir, and the three widgets' objects come from the engine. Nothing exists at game.apk until a
// test puts an archive there.
struct BootScene {
  TempDir dir;
  engine::Engine e{{.dataPath = (dir / "game.apk").string(), .persistentDataPath = (dir / "data").string()}};
  Main& main = e.createObject("Main").addComponent<Main>();
  engine::Text& text = e.createObject("Text").addComponent<engine::Text>();
  engine::Image& bar = e.createObject("Bar").addComponent<engine::Image>();
  BootScene() {
    main.text = &text;
    main.bar = &bar;
  }
};

}  // namespace

TEST(MainProgress, WritesTheTextOnlyWhenTheWholePercentChanges) {
  BootScene s;
  int writes = 0;
  std::string last;
  engine::Widget::setChangeListener([&](const engine::Widget& w) {
    if (&w == &s.text) {
      ++writes;
      last = s.text.text();
    }
  });
  s.main.onUnzipProgress("a", 1, 200);  // 0.5%: the percent is still 0, nothing is written
  EXPECT_EQ(writes, 0);
  // The bar follows every step, even one that leaves the text alone: 1 / 200 gives 0.005.
  EXPECT_FLOAT_EQ(s.bar.fillAmount(), 0.005f);
  s.main.onUnzipProgress("b", 2, 200);
  // 3 of 200 is 1.5%, whose whole part equals that of 2 of 200, so this call must not count as a
  // write.
  s.main.onUnzipProgress("c", 3, 200);  // still 1%
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(last, "资源包解压：1%,不消耗流量...");
  s.main.onUnzipProgress("d", 200, 200);
  EXPECT_EQ(last, "资源包解压：100%,不消耗流量...");
  s.main.onUnzipProgress("e", 300, 200);  // the bar clamps to 1: still 100%
  EXPECT_EQ(writes, 2);
  // The listener is static and captures locals of this test by reference, so it has to be cleared
  // before they go out of scope.
  engine::Widget::setChangeListener(nullptr);
}

// Local (0, 64) from the middle of the screen (1280x720 here), as on a device's centred canvas.
TEST(MainProgress, AFailedUnpackCentresTheErrorText) {
  BootScene s;
  s.main.onUnzipDone(false, "disk full");
  EXPECT_EQ(s.text.text(), "请检查存储空间，解压资源错误：disk full");
  const engine::Rect at = s.text.screenRect();
  EXPECT_EQ(at.x + at.width / 2, 640);
  EXPECT_EQ(at.y + at.height / 2, 360 - 64);
  EXPECT_EQ(s.text.alignment(), engine::Alignment::MiddleCenter);
}

TEST(MainHooks, LookInTheDataDirectoryFirstThenThePackage) {
  BootScene s;
  TempDir pkg;
  writeFile(pkg / "assets/src/Lua/a.lua", "packaged a");
  writeFile(pkg / "assets/src/Lua/b.lua", "packaged b");
  ASSERT_EQ(run("cd " + shellQuote(pkg.str()) + " && zip -qr " + shellQuote((s.dir / "game.apk").string()) + " assets"), 0);
  android::Activity::setPackageResourcePath((s.dir / "game.apk").string());
  AndroidZip::init(true);
  // a.lua now exists in both places with different text and b.lua only in the package, so the text
  // read back tells which source answered.
  writeFile(s.dir / "data/src/Lua/a.lua", "local a");

  EXPECT_FALSE(s.main.onExistsLuaFile(""));
  EXPECT_TRUE(s.main.onExistsLuaFile("src/Lua/a.lua"));
  EXPECT_TRUE(s.main.onExistsLuaFile("src/Lua/b.lua"));
  EXPECT_FALSE(s.main.onExistsLuaFile("src/Lua/c.lua"));

  // Starting from 99 proves that the zero below is written by the hook and not left over.
  int32_t size = 99;
  EXPECT_EQ(s.main.onReadLuaFile("", size), nullptr);
  EXPECT_EQ(size, 0);
  engine::Bytes local = s.main.onReadLuaFile("src/Lua/a.lua", size);
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(engine::asText(*local, static_cast<size_t>(size)), "local a");
  engine::Bytes packaged = s.main.onReadLuaFile("src/Lua/b.lua", size);
  ASSERT_NE(packaged, nullptr);
  EXPECT_EQ(engine::asText(*packaged, static_cast<size_t>(size)), "packaged b");
  // size still holds 10, the length of "packaged b", so this also shows that a failed lookup
  // resets it.
  EXPECT_EQ(s.main.onReadLuaFile("src/Lua/c.lua", size), nullptr);
  EXPECT_EQ(size, 0);
}
