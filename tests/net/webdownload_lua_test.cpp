// WebDownload, Util and QuarnToIOS as a game script sees them: the client component starts the real
// runtime with the whole script surface, and the script downloads from nginx on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "net/WebDownload.h"
#include "net/webdownload_peers.h"
#include "platform/script/ScriptHost.h"
#include "platform/script/ScriptTest.h"
#include "support/HostScript.h"

namespace {

using script::ScriptHost;

// The callbacks leave their outcome in globals because eval reads it from outside the function.
// Each call resets report to nil first, so one waiting condition serves several downloads in a
// row. A finished download of 123456 bytes leaves "ok 123456".
const char kMain[] = R"(
  function Main() end
  function startDownload(url, path)
    local object = Engine.SceneObject.New("downloader")
    local download = object:AddComponent(WebDownload)
    report, progressed = nil, 0
    return download:Download(url, path,
      function(err, size) report = (err == nil and "ok " or "failed ") .. size end,
      function(loaded, total) progressed = progressed + 1 end,
      false)
  end
)";

class ScriptSurfaceNetTest : public script_test::ScriptTest, protected testing_support::HostScript {
 protected:
  // ScriptTest comes first among the bases, so it is complete before HostScript receives loader_.
  // Main is registered before the component that starts the runtime is added.
  ScriptSurfaceNetTest() : HostScript(loader_) {
    script("Main", kMain);
    engine_.createObject("host").addComponent<ScriptHost>();
  }
};

TEST_F(ScriptSurfaceNetTest, GameScriptDownloadsAFileAndReportsItsSize) {
  download_peers::Nginx nginx;
  testing_support::writeFile(nginx.root() / "update.bin", download_peers::pattern(123456));
  std::string path = (dir_ / "updates/update.bin").string();
  EXPECT_EQ(eval("startDownload('" + nginx.url("/update.bin") + "', '" + path + "')"), "true");
  ASSERT_TRUE(testing_support::runFramesUntil(engine_, [&] { return eval("report") != "nil"; }, 3000, 2000));
  EXPECT_EQ(eval("report"), "ok 123456");
  EXPECT_EQ(testing_support::readFile(path), download_peers::pattern(123456));

  // A missing file still starts with true; the failure arrives through the finish callback, with
  // -1 in place of a size.
  EXPECT_EQ(eval("startDownload('" + nginx.url("/absent.bin") + "', '" + path + "')"), "true");
  ASSERT_TRUE(testing_support::runFramesUntil(engine_, [&] { return eval("report") != "nil"; }, 3000, 2000));
  EXPECT_EQ(eval("report"), "failed -1");
  EXPECT_EQ(WebDownload::state.load(), WebDownload::STATE_IDLE);
}

TEST_F(ScriptSurfaceNetTest, ClassesAndMembers) {
  // Scripts obtain WebDownload through AddComponent, so it has no constructor, whereas Util.New()
  // below gives an object.
  EXPECT_EQ(eval("WebDownload.New"), "nil");
  // The third argument is a number where the finish callback belongs, which must raise a Lua
  // error.
  EXPECT_NE(luaError("Engine.SceneObject.New('x'):AddComponent(WebDownload):Download('a', 'b', 1, nil, false)"), "");
  EXPECT_EQ(eval("type(Util.New())"), "userdata");
  std::string file = (dir_ / "note.txt").string();
  rt().runString("Util.str2file('text 文字', '" + file + "')");
  EXPECT_EQ(eval("Util.file2str('" + file + "')"), "text 文字");
  EXPECT_EQ(eval("Util.file2str('" + file + ".missing')"), "nil");
  // match yields nil without a hit, so the comparison turns the expected message prefix into a
  // boolean.
  EXPECT_EQ(eval("Util.installAPK('/sdcard/game.apk', true):match('^Error Install APK:') ~= nil"), "true");
  EXPECT_EQ(eval("QuarnToIOS.getIDFA() == '' and QuarnToIOS.isPhoneX() == false"), "true");
  rt().runString("QuarnToIOS.CallStatic('share', '{}')");
  EXPECT_TRUE(log_.contains("CallStatic methodName=share jsonStr={}"));
}

}  // namespace
