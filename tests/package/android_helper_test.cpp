// AndroidHelper as the game's scripts use it: the client component starts the real runtime with the
// whole script surface over the script loader, the package is a real zip and the bundles in it are
// made by the bundle writer; reads run on the real package worker and decodes on the decode worker.
#include "package/AndroidHelper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "archive/SevenZipHelper.h"
#include "boot/LuaFileUtils.h"
#include "bundle/Misc.h"
#include "bundle/ReaderBundle.h"
#include "bundle/writer/SampleAssets.h"
#include "package/AndroidZip.h"
#include "platform/android/Activity.h"
#include "platform/engine/Assets.h"
#include "platform/reader/PackageFixture.h"
#include "platform/script/ScriptHost.h"
#include "platform/script/ScriptTest.h"
#include "player/GameFixture.h"
#include "support/HostScript.h"

using namespace package_fixture;
using testing_support::TempDir;

namespace {

// Script calls and direct calls are driven through one engine whose frames the tests run by hand.
// A read started by a script goes to a worker, and its result reaches the callback when a later
// frame hands it over; decoding adds a second worker and a second hand-over. The readers keep
// buffers, state and hooks in static fields, so each test clears them on the way in and waits for
// idle on the way out. The pixel texts differ in case, which shows whose bytes a decode used.
const char kPixelsA[] = "ABCDEFGHIJKLMNOP";  // 2 x 2, 4 bytes a pixel
const char kPixelsB[] = "abcdefghijklmnop";
const char kFsModule[] = "return 'from the file system'";

// Package entries are given as strings, so the bundle's bytes are carried in one.
std::string bundleText(const std::vector<bundle_writer::SerializedFile>& files) {
  return bundle_writer::asString(bundle_writer::sampleBundle(files));
}
// `pixels` must point to at least 16 bytes, 2 x 2 x 4; the literal's closing zero is left out.
std::string decodeBundle(const std::string& name, const char* pixels) {
  return bundleText({bundle_writer::decodeSampleFile(name, 2, 2, engine::ByteBuffer(pixels, pixels + 16))});
}

// The scripts' side: a resolver driven by the table `routes` (candidate path -> {source, location}),
// and recorders for the background loads.
const char kMain[] = R"(
  function Main() end
  routes, asked, loaded, decoded = {}, {}, {}, {}
  function useResolver()
    AndroidHelper.ReadFileTypeProxy = AndroidHelper.READ_FILE_TYPE_PROXY(function(name)
      asked[#asked + 1] = name
      local route = routes[name]
      if not route then return 0 end
      AndroidHelper.proxyLuaFilePath = route[2]
      return route[1]
    end)
  end
  function loadInBackground(path)
    AndroidHelper.AyncLoadFromMemoryAsyncAssetBundle(path, function(p, request)
      loaded[#loaded + 1] = { path = p, request = request, frame = Engine.Time.frameCount }
    end)
  end
  function decodeInBackground(path, tag)
    misc = misc or Engine.SceneObject.New('misc'):AddComponent(Misc)
    AndroidHelper.MiscRead(misc, path, false, tag, nil, false, 4, function(err, t, info)
      decoded[#decoded + 1] = { err = err, tag = t, info = info, frame = Engine.Time.frameCount }
    end)
  end
)";

// The package is built once for the suite, while the engine, the script files and the loader are
// new for each test.
class AndroidHelperTest : public ::testing::Test, protected testing_support::HostScript {
 protected:
  // Runs before the first fixture object exists, which matters because the initialiser of
  // `engine_` reads `package_`. The package path is set before AndroidZip::init. Tests must not
  // change the package, since they share it.
  static void SetUpTestSuite() {
    package_ = new TempDir;
    const std::string packed = "return 'packed in the package'";
    // The content of packed.lua is itself LZMA data. A script can require it only if the read path
    // unpacks it after taking it out of the package.
    engine::Bytes lzma = SevenZipHelper::Compress(engine::ByteBuffer(packed.begin(), packed.end()));
    writePackage(*package_ / "game.apk",
                 {{"assets/scripts/pkg_mod.lua", "return 'from the package'"},
                  {"assets/scripts/packed.lua", std::string(lzma->begin(), lzma->end())},
                  {"assets/ui.bundle", bundleText({bundle_writer::textAssetFile({{"hello.lua.bytes", "return 'hi'"}})})},
                  {"assets/decode_a.bundle", decodeBundle("alpha", kPixelsA)},
                  {"assets/decode_b.bundle", decodeBundle("bravo", kPixelsB)},
                  {"assets/junk.bundle", "no bundle in here"}});
    android::Activity::setPackageResourcePath((*package_ / "game.apk").string());
    AndroidZip::init(true);
  }
  static void TearDownTestSuite() { delete package_; }

  // The loader is passed as a function, so Instance() is called when that function runs and not
  // while the base class is being set up.
  AndroidHelperTest() : HostScript([] { return std::shared_ptr<script::FileLoader>(LuaFileUtils::Instance()); }) {
    // Drops the loader left by an earlier test, so that the next line makes a new one without old
    // search paths or hooks.
    LuaFileUtils::instance.reset();
    LuaFileUtils::Instance()->AddSearchPath(dir_.str() + "/?.lua", false);
    engine_.assets().setBundleFactory([](const engine::Bytes& b) { return std::make_shared<ReaderBundle>(b); });
    // These buffers are static; clearing them keeps one test from seeing bytes that another one
    // read.
    AndroidZip::buffer.clear();
    AndroidZip::ayncBuffer.clear();
    testing_support::writeFile(dir_ / "Main.lua", kMain);
    testing_support::writeFile(dir_ / "fs_mod.lua", kFsModule);
    testing_support::writeFile(dir_ / "empty.lua", "");
    // Adding the host starts the runtime, so Main.lua, the search path and the bundle factory must
    // be in place by now.
    engine_.createObject("host").addComponent<script::ScriptHost>();
  }
  // The body runs while `engine_` is still alive, so frames can still hand over results that are
  // pending. Callbacks in static fields would otherwise outlive the runtime they refer to.
  ~AndroidHelperTest() override {
    // Leave no request behind, and no handle of this runtime in class-wide fields.
    runUntil([] { return AndroidZip::state.load() == 0 && Misc::state.load() == 0; });
    AndroidHelper::ReadFileTypeProxy = {};
    AndroidHelper::proxyLuaFilePath.reset();
    AndroidHelper::android.reset();
    Misc::callback = {};
    LuaFileUtils::instance.reset();
  }

  // Runs frames while it waits, because worker results are handed over on a frame; sleeping alone
  // would never let a callback run.
  bool runUntil(const std::function<bool()>& done) { return testing_support::runFramesUntil(engine_, done, 700, 2000); }
  int64_t frame() { return engine_.time().frameCount(); }
  // A route for the resolver, as Lua source.
  void route(const std::string& name, int source, const std::string& location) {
    // The texts go between single quotes unescaped, so they must hold no quote or backslash.
    lua("routes['" + name + "'] = {" + std::to_string(source) + ", '" + location + "'}");
  }

  // Static because the suite's setup fills it before any fixture object is made.
  static inline TempDir* package_ = nullptr;
  TempDir dir_;
  script_test::LogRecorder log_;
  // Declared last: its settings use `dir_`, which must be built first, and members are destroyed
  // in reverse order, so the engine goes before the folder and the log recorder.
  engine::Engine engine_{engine::EngineSettings{(*package_ / "game.apk").string(), dir_.str()}};
};

// The resolver's number picks the source: 1 reads a path in the file system, 2 an asset in the
// package, and others give no buffer. Each case checks both the content and which shared buffer
// carried it.
TEST_F(AndroidHelperTest, ResolverPicksTheSourceOfEachFile) {
  EXPECT_EQ(eval("AndroidHelper.New() ~= nil"), "true");
  EXPECT_EQ(eval("tostring(AndroidHelper.ReadFileTypeProxy) .. ' ' .. tostring(AndroidHelper.proxyLuaFilePath)"),
            "nil nil");
  lua("useResolver()");
  EXPECT_EQ(eval("AndroidHelper.ReadFileTypeProxy ~= nil"), "true");
  struct Case {
    const char* name;
    int source;
    std::string location;
    const char* content;                // the valid bytes; null: no buffer
    const engine::Bytes* sharedBuffer;  // the buffer it must come in, when one is lent
  } cases[] = {
      {"pkg", 2, "scripts/pkg_mod.lua", "return 'from the package'", &AndroidZip::buffer.bytes_5},
      {"absent", 2, "scripts/absent.lua", nullptr, nullptr},
      {"other source", 3, "scripts/pkg_mod.lua", nullptr, nullptr},
      {"fs", 1, dir_.str() + "/fs_mod.lua", kFsModule, &LuaFileUtils::buffer},
      {"empty", 1, dir_.str() + "/empty.lua", "", &LuaFileUtils::buffer},
      {"unrouted", 0, "", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A case with source 0 gets no route, so the resolver itself answers 0.
    if (c.source != 0) route(c.name, c.source, c.location);
    // Emptied for each case, so that a null bytes_5 afterwards proves that no package read filled
    // it.
    AndroidZip::buffer.clear();
    // Starts at -1, so that a size of 0 must have been written by the call.
    int32_t size = -1;
    engine::Bytes bytes = AndroidHelper::proxyLuaReadFile(c.name, size);
    EXPECT_EQ(eval("asked[#asked]"), c.name);
    if (!c.content) {
      EXPECT_EQ(bytes, nullptr);
      EXPECT_EQ(size, 0);
      // Nothing was read for a source that is neither, nor for a file the package does not hold.
      EXPECT_EQ(AndroidZip::buffer.bytes_5, nullptr);
      continue;
    }
    ASSERT_NE(bytes, nullptr);
    // Compares the handles, not the contents: the caller is lent the reader's own buffer, which a
    // later read may fill again.
    EXPECT_EQ(bytes, *c.sharedBuffer);
    // The valid length comes from `size`, as a lent buffer may be longer. For fs_mod.lua it is 29.
    // The empty file gives a buffer with size 0, unlike an absent one, which gives null.
    ASSERT_EQ(size, int32_t(strlen(c.content)));
    EXPECT_EQ(engine::asText(*bytes, size_t(size)), c.content);
  }

  // From the scripts: the buffer and its valid length; a file it cannot open is a script error.
  const std::string length = std::to_string(strlen(kFsModule));
  // The C++ output parameter reaches Lua as a second result, which select(2, ...) picks out.
  EXPECT_EQ(eval("select(2, AndroidHelper.proxyLuaReadFile('fs'))"), length);
  EXPECT_EQ(eval("AndroidHelper.proxyLuaReadFile('fs'):ToString(" + length + ")"), kFsModule);
  // A routed file that is missing on disk raises an error, whereas a missing package entry above
  // gave null and size 0.
  route("gone", 1, dir_.str() + "/gone.lua");
  EXPECT_NE(luaError("AndroidHelper.proxyLuaReadFile('gone')").find("cannot open"), std::string::npos);
  // Assigning nil from a script clears the hook, and a read without it is an error.
  lua("AndroidHelper.ReadFileTypeProxy = nil");
  EXPECT_NE(luaError("AndroidHelper.proxyLuaReadFile('fs')").find("no ReadFileTypeProxy"), std::string::npos);
}

// The loader builds a candidate path from its search pattern, asks ExistsFileProxy about it and
// then reads through the hook. For `pkg_mod` the candidate is pkg_mod.lua in the test's folder; no
// such file exists there, and the route sends the read to the package.
TEST_F(AndroidHelperTest, InitMakesTheResolverTheLoadersReadHook) {
  const std::string fs = dir_.str() + "/fs_mod.lua";
  const std::string pkg = dir_.str() + "/pkg_mod.lua";
  const std::string packed = dir_.str() + "/packed.lua";
  // ReadFileProxy first gets a function that returns nil. If init() did not replace it, the
  // requires below would have no source to run.
  lua(R"(
    useResolver()
    local loader = Script.LuaFileUtils.Instance
    loader.ExistsFileProxy = function(path) return routes[path] ~= nil end
    loader.ReadFileProxy = function(name) return nil end
    AndroidHelper.init()
  )");
  // Routes are keyed by the full candidate path, not by the module name, since that is what both
  // hooks receive.
  route(fs, 1, fs);
  route(pkg, 2, "scripts/pkg_mod.lua");
  route(packed, 2, "scripts/packed.lua");
  EXPECT_TRUE(LuaFileUtils::Instance()->ExistsFileProxy);  // left as the script set it
  EXPECT_EQ(eval("require('fs_mod')"), "from the file system");
  EXPECT_EQ(eval("require('pkg_mod')"), "from the package");
  EXPECT_EQ(eval("require('packed')"), "packed in the package");  // the hook's bytes start the buffer
  EXPECT_EQ(eval("asked[1] .. ' ' .. asked[2]"), fs + " " + pkg);
  // This name has no route, so ExistsFileProxy denies it and the error lists the path that was
  // tried.
  EXPECT_NE(luaError("require('nowhere')").find("no file '" + dir_.str() + "/nowhere.lua'"), std::string::npos);
}

// A direct load returns the bundle itself. The asynchronous one returns a request whose bundle
// stays nil until the engine has run a frame.
TEST_F(AndroidHelperTest, BundlesLoadAtOnceOrAsTheEnginesRequest) {
  // Both values of the flag must give the same usable bundle, whichever buffer the bytes arrive
  // in.
  for (const char* isNew : {"true", "false"}) {
    SCOPED_TRACE(isNew);
    lua(std::string("b = AndroidHelper.LoadFromMemoryAssetBundle('ui.bundle', ") + isNew + ")");
    EXPECT_EQ(eval("b:LoadTextAsset('hello.lua.bytes'):ToString()"), "return 'hi'");
    lua(std::string("r = AndroidHelper.LoadFromMemoryAsyncAssetBundle('ui.bundle', ") + isNew + ")");
    EXPECT_EQ(eval("r.isDone"), "false");
    EXPECT_EQ(eval("r.bundle"), "nil");
    engine_.runFrame();
    EXPECT_EQ(eval("r.isDone"), "true");
    EXPECT_EQ(eval("r.bundle:LoadTextAsset('hello.lua.bytes'):ToString()"), "return 'hi'");
  }
  // No bytes, or bytes that hold no bundle: no bundle, and the engine says why.
  EXPECT_EQ(eval("AndroidHelper.LoadFromMemoryAssetBundle('missing.bundle', false)"), "nil");
  EXPECT_EQ(eval("AndroidHelper.LoadFromMemoryAssetBundle('junk.bundle', true)"), "nil");
  // Even without bytes a request comes back and completes, so a script waiting on isDone does not
  // hang; the nil bundle is the sign of failure.
  lua("r = AndroidHelper.LoadFromMemoryAsyncAssetBundle('missing.bundle', true)");
  engine_.runFrame();
  EXPECT_EQ(eval("r.isDone and r.bundle == nil"), "true");
  // One error each for the missing bundle, the junk bundle and the missing bundle loaded
  // asynchronously. The count covers the whole test, so the successful loads logged none.
  EXPECT_EQ(log_.at(engine::LogLevel::Error).size(), 3u);

  // The engine's own loads from bytes, as scripts reach them.
  lua("bytes = AndroidZip.loadZipFile('ui.bundle', true)");
  EXPECT_EQ(eval("Engine.Bundle.LoadFromMemory(bytes):LoadTextAsset('hello.lua.bytes'):ToString()"), "return 'hi'");
  lua("r = Engine.Bundle.LoadFromMemoryAsync(bytes)");
  EXPECT_EQ(eval("r.isDone"), "false");
  // Scripts can read isDone but not set it.
  EXPECT_NE(luaError("r.isDone = true"), "");
  EXPECT_EQ(eval("Engine.Bundle.New"), "nil");
  // After Unload(true) the script still holds the bundle object, but looking up an asset in it
  // gives nil.
  lua("b = Engine.Bundle.LoadFromMemory(bytes); b:Unload(true)");
  EXPECT_EQ(eval("b:LoadTextAsset('hello.lua.bytes')"), "nil");
}

// The reader component is made on the first background request, so `android` is nil before it. The
// entries of `loaded` follow the order of the callbacks, not of the requests.
TEST_F(AndroidHelperTest, BackgroundBundleLoadCallsBackOnALaterFrame) {
  EXPECT_EQ(eval("AndroidHelper.android"), "nil");
  lua("loadInBackground('missing.bundle')");
  const int64_t started = frame();
  EXPECT_EQ(eval("#loaded"), "0");
  ASSERT_TRUE(runUntil([&] { return eval("#loaded") == "1"; }));
  EXPECT_EQ(eval("loaded[1].path .. ' ' .. tostring(loaded[1].request)"), "missing.bundle nil");
  // The callback must not run inside the call that started the load, even when the asset is
  // missing.
  EXPECT_GT(std::stoll(eval("loaded[1].frame")), started);
  ASSERT_NE(engine_.find("AndroidZip"), nullptr);

  // A second load while one runs is refused at once, with the running load's path.
  lua("loadInBackground('ui.bundle'); loadInBackground('junk.bundle')");
  // The refusal is entry 2 and arrives before the load it collided with. It carries the path
  // ui.bundle, not junk.bundle, so a script has to recognise it by the nil request.
  EXPECT_EQ(eval("#loaded .. ' ' .. loaded[2].path .. ' ' .. tostring(loaded[2].request)"), "2 ui.bundle nil");
  ASSERT_TRUE(runUntil([&] { return eval("#loaded") == "3"; }));
  EXPECT_EQ(eval("loaded[3].path"), "ui.bundle");
  EXPECT_EQ(eval("loaded[3].request.isDone"), "false");  // the engine's request ends a frame later
  engine_.runFrame();
  EXPECT_EQ(eval("loaded[3].request.bundle:LoadTextAsset('hello.lua.bytes'):ToString()"), "return 'hi'");
}

TEST_F(AndroidHelperTest, ADestroyedReaderIsMadeAgainOnTheNextRequest) {
  lua("loadInBackground('ui.bundle')");
  // The load has to finish first, so that the destroyed reader has no callback pending.
  ASSERT_TRUE(runUntil([&] { return eval("#loaded") == "1"; }));
  EXPECT_EQ(eval("AndroidHelper.android.sceneObject.name"), "AndroidZip");
  // The script keeps `first` for a later comparison. Destroying takes effect when the next frame
  // runs.
  lua("first = AndroidHelper.android; Engine.SceneObject.Destroy(first.sceneObject)");
  engine_.runFrame();
  EXPECT_EQ(engine_.find("AndroidZip"), nullptr);
  // The field reads as nil in Lua once its component is destroyed, and that lets the next request
  // make another.
  EXPECT_EQ(eval("AndroidHelper.android"), "nil");

  lua("loadInBackground('ui.bundle')");
  ASSERT_NE(engine_.find("AndroidZip"), nullptr);
  EXPECT_EQ(eval("AndroidHelper.android ~= nil and AndroidHelper.android ~= first"), "true");
  ASSERT_TRUE(runUntil([&] { return eval("#loaded") == "2"; }));
  EXPECT_EQ(eval("loaded[2].request ~= nil"), "true");
}

// Requests share one state, so the second is turned away while the first is still reading.
// `decoded` is ordered by completion: the refused second request is entry 1 and the first is entry
// 2.
TEST_F(AndroidHelperTest, SecondDecodeReadInAFrameIsRefusedAndTheFirstDecodes) {
  lua("decodeInBackground('decode_a.bundle', 'first'); decodeInBackground('decode_b.bundle', 'second')");
  // Refused at once, through its own completion.
  EXPECT_EQ(eval("#decoded"), "1");
  EXPECT_EQ(eval("decoded[1].err .. ' ' .. decoded[1].tag .. ' ' .. tostring(decoded[1].info)"),
            "state error second nil");
  // The refusal is also logged, with the state the reader was in.
  EXPECT_TRUE(log_.contains("[AndroidZip] unzip state error:1"));

  ASSERT_TRUE(runUntil([&] { return eval("#decoded") == "2"; }));
  EXPECT_EQ(eval("decoded[2].err"), "nil");
  EXPECT_EQ(eval("decoded[2].tag"), "first");
  EXPECT_EQ(eval("decoded[2].info.a .. 'x' .. decoded[2].info.b"), "2x2");
  // The upper-case pixels come from decode_a, so the refused request did not replace the path or
  // bytes of the first.
  EXPECT_EQ(eval("decoded[2].info.bytes:ToString()"), kPixelsA);
  // This is the 4 that decodeInBackground passes to MiscRead.
  EXPECT_EQ(eval("decoded[2].info.textureFormat"), "4");
  EXPECT_EQ(eval("decoded[2].info.flag"), "false");
  EXPECT_EQ(eval("#decoded[2].info.list"), "1");
  EXPECT_EQ(eval("decoded[2].info.list[1].m_Name .. ' ' .. decoded[2].info.list[1].m_Value"), "alpha 7");

  // A failed read reports its error with the tag; no misc is a script error and starts nothing.
  lua("decodeInBackground('missing.bundle', 'third')");
  ASSERT_TRUE(runUntil([&] { return eval("#decoded") == "3"; }));
  EXPECT_EQ(eval("decoded[3].err .. ' ' .. decoded[3].tag .. ' ' .. tostring(decoded[3].info)"), "error third nil");
  EXPECT_NE(luaError("AndroidHelper.MiscRead(nil, 'decode_a.bundle', false, 't', nil, false, 4, nil)"), "");
  // The state is unchanged after the error, so a later request would not be refused because of it.
  EXPECT_EQ(AndroidZip::state.load(), AndroidZip::STATE_NONE);
}

// The decode job reads its bytes on the decode worker while the scripts may already read the next
// packaged file of the same size class on the package worker.
TEST_F(AndroidHelperTest, TheNextPackageReadLeavesADecodeJobsBytesAlone) {
  // Called from C++ and not from a script, so that the test can stop between the worker's result
  // and its hand-over.
  Misc& misc = engine_.createObject("misc").addComponent<Misc>();
  std::optional<std::string> decodedName;
  AndroidHelper::MiscRead(std::static_pointer_cast<Misc>(misc.shared_from_this()), "decode_a.bundle", false, "a",
                          std::nullopt, false, 4,
                          [&](const std::optional<std::string>& error, const std::string&, std::shared_ptr<MiscINFO> info) {
                            // A failure stores the error text in place of the name, so the final
                            // comparison with "alpha" fails and shows the cause.
                            decodedName = error ? *error : *info->list.at(0).find("m_Name")->as<std::string>();
                          });
  // Wait for the worker's result without a frame, so it is still to be handed over.
  for (int i = 0; i < 700 && AndroidZip::state.load() != AndroidZip::STATE_READ_BUFF_OK; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  // The loop above also ends when its tries run out, so the state is checked before the result is
  // used.
  ASSERT_EQ(AndroidZip::state.load(), AndroidZip::STATE_READ_BUFF_OK);
  // Holding the handle keeps the buffer alive, so a new buffer cannot reuse its address and upset
  // the comparison below.
  const engine::Bytes handed = AndroidZip::ayncResultData;
  // A copy of the contents, taken before the second read can start; the handle alone would show
  // any overwritten bytes as its own.
  const engine::ByteBuffer before = *handed;

  engine_.runFrame();  // the hand-over: the bytes go to the decode job
  // The decode job has to be under way, or the next read would not overlap with it.
  ASSERT_NE(Misc::state.load(), Misc::STATE_IDLE);
  // Empty means the callback has not run; a null handle inside means that it ran and got no bytes.
  std::optional<engine::Bytes> next;
  AndroidHelper::reader().unzip("decode_b.bundle", false, "",
                                [&](const std::optional<std::string>&, const std::string&, const engine::Bytes& b) {
                                  next = b;
                                });
  // Waits for both, in whichever order they finish.
  ASSERT_TRUE(runUntil([&] { return next && decodedName; }));
  ASSERT_NE(*next, nullptr);
  // The second read must use another buffer. In the same one, decode_b's bytes would replace those
  // the decode job may still be reading.
  EXPECT_NE(*next, handed);
  EXPECT_TRUE(*handed == before) << "the next read wrote into the decode job's bytes";
  EXPECT_EQ(*decodedName, "alpha");
}

// Runs a packed game as a player would, with the modules found inside bundles and not as loose
// scripts.
TEST(AndroidHelperPlayer, AGameWhoseScriptsAreInABundleRuns) {
  testing_support::GameFixture g;
  g.assets["cfg"] = "v";
  g.assets["lua.bundle"] =
      bundleText({bundle_writer::textAssetFile({{"game.lua.bytes", "return { word = 'bundled game' }"}})});
  // The bundle name comes from the module's folders: `UI.Panel.login` is looked up as
  // login.lua.bytes in lua_ui_panel, while plain `game` has no folder and is looked up in `lua`.
  g.assets["lua_ui_panel.bundle"] =
      bundleText({bundle_writer::textAssetFile({{"login.lua.bytes", "return { word = 'bundled login' }"}})});
  // Both bundles are registered before beZip is set, and the requires come after it, since they
  // depend on both. One bundle is loaded with the flag true and the other with false.
  g.assets["src/Lua/Main.lua"] = R"(
function Main()
  local loader = Script.LuaFileUtils.Instance
  loader:AddSearchBundle("lua", AndroidHelper.LoadFromMemoryAssetBundle("lua.bundle", true))
  loader:AddSearchBundle("lua_ui_panel", AndroidHelper.LoadFromMemoryAssetBundle("lua_ui_panel.bundle", false))
  loader.beZip = true
  print("from bundles: " .. require("game").word .. ", " .. require("UI.Panel.login").word)
  Engine.Application.Quit()
end)";
  testing_support::RunResult r = g.run(g.pack(), "--frames 300");
  // Main quits by itself after printing, so a zero status and the printed line together show that
  // both modules ran.
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("I from bundles: bundled game, bundled login"), std::string::npos) << r.out;
}

}  // namespace
