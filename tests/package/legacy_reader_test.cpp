// The legacy readers over real zip files: AndroidZip_bak on an expansion file (its 32-bit copies,
// reads, the worker's hand-over), AndroidFileUtil on the package's assets, and InputStreamWrapper.
#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "package/AndroidFileUtil.h"
#include "package/AndroidZip_bak.h"
#include "platform/android/Activity.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/reader/PackageFixture.h"
#include "support/TestSupport.h"

using namespace package_fixture;
using testing_support::errorOf;
using testing_support::TempDir;

namespace {

// Older readers are tried on zip files built for each test: direct reads return a buffer at once,
// worker requests answer through a callback on a later frame, and streams hand out bytes piece by
// piece. A cached buffer can be longer than the asset in it, so this helper takes the valid length
// from the caller, and it turns a null buffer into a visible text. Much of the readers' setup is
// static, so the fixture sets it anew each time.
std::string text(const engine::Bytes& bytes, size_t length) {
  return bytes ? std::string(engine::asText(*bytes, length)) : "<null>";
}

class LegacyReaderTest : public ::testing::Test {
 protected:
  // The package and the expansion file hold different entries, so a result shows which of the two
  // was read. The 5 in the expansion file's name matches the version code, which is set before
  // init() looks for the file. Entries marked `true` are stored without compression.
  LegacyReaderTest() {
    writePackage(dir_ / "game.apk", {{"assets/cfg", "1.0", true}, {"assets/x/y.txt", patterned(3000)}});
    writePackage(dir_ / "main.5.game.obb", {{"assets/f", "sixty-four", true},
                                            {"assets/_32/f", "thirty-two", true},
                                            {"assets/only64", "only", true},
                                            {"assets/empty", "", true},
                                            {"assets/big", patterned(20000), true},
                                            {"assets/packed", patterned(4000)}});
    android::Activity::setPackageResourcePath((dir_ / "game.apk").string());
    android::Activity::setExpansionDirectory("");
    android::Activity::setVersionCode(5);
    // Fixes the 64-bit case whatever the host is; a test that wants 32 bits sets 4 itself.
    AndroidZip_bak::pointerSize = 8;
    AndroidZip_bak::init(true);
    AndroidZip_bak::buffer.clear();
    AndroidFileUtil::assetManager = nullptr;  // kept for the process: each test has its own package
  }
  // Puts back the real pointer size, because the field is static and outlives the test.
  ~LegacyReaderTest() override { AndroidZip_bak::pointerSize = int32_t(sizeof(void*)); }
  TempDir dir_;
};

TEST_F(LegacyReaderTest, ThirtyTwoBitProcessesPreferTheCopiesUnderThirtyTwo) {
  struct Case {
    int32_t pointerSize;
    const char* path;
    const char* entry;
    const char* bytes;
  } cases[] = {{8, "f", "assets/f", "sixty-four"},
               {4, "f", "assets/_32/f", "thirty-two"},
               {4, "only64", "assets/only64", "only"},
               {8, "only64", "assets/only64", "only"}};
  // With pointer size 4, `f` resolves to assets/_32/f, but `only64` has no copy there and falls
  // back to assets/only64. With 8 the _32 folder is not used.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pointerSize) + " " + c.path);
    AndroidZip_bak::pointerSize = c.pointerSize;
    EXPECT_EQ(AndroidZip_bak::getAssetPath(c.path), c.entry);
    engine::Bytes exact = AndroidZip_bak::loadZipFile(c.path, true);
    ASSERT_TRUE(exact);
    // The contents tell the two copies of `f` apart; their lengths could not, since both are 10
    // bytes.
    EXPECT_EQ(text(exact, exact->size()), c.bytes);
    EXPECT_EQ(AndroidZip_bak::getFileLength(c.path), int32_t(std::strlen(c.bytes)));
  }
}

TEST_F(LegacyReaderTest, ReadsGoToTheExpansionFileAndAbsentOnesAreValues) {
  EXPECT_TRUE(AndroidZip_bak::hasZipFile("big"));
  engine::Bytes cached = AndroidZip_bak::loadZipFile("big", false);
  ASSERT_TRUE(cached);
  // The cached buffer is 50 x 1024 bytes long whatever it holds. Only the first 20000 belong to
  // the asset, so callers need the length from elsewhere.
  EXPECT_EQ(cached->size(), 51200u);
  EXPECT_EQ(cached, AndroidZip_bak::buffer.bytes_50);
  EXPECT_EQ(text(cached, 20000), patterned(20000));
  // An empty asset is a buffer of size 0 and length 0, kept apart from an absent one, which is
  // null and -1.
  EXPECT_EQ(AndroidZip_bak::loadZipFile("empty", true)->size(), 0u);
  EXPECT_EQ(AndroidZip_bak::getFileLength("empty"), 0);
  // The package's own assets and compressed entries are not there for this reader.
  for (const char* absent : {"cfg", "packed", "missing"}) {
    EXPECT_FALSE(AndroidZip_bak::hasZipFile(absent)) << absent;
    EXPECT_EQ(AndroidZip_bak::getFileLength(absent), -1) << absent;
    EXPECT_EQ(AndroidZip_bak::loadZipFile(absent, true), nullptr) << absent;
  }
  // Another version code has no expansion file: nothing is there.
  android::Activity::setVersionCode(6);
  // init() runs again after the version change, and finding no matching file must not raise an
  // error.
  AndroidZip_bak::init(true);
  EXPECT_FALSE(AndroidZip_bak::hasZipFile("f"));
  EXPECT_EQ(AndroidZip_bak::loadZipFile("f", false), nullptr);
}

// One request may run at a time, so each later one is started after the previous result has
// arrived.
TEST_F(LegacyReaderTest, WorkerRequestsAreHandedOverOnAFrame) {
  engine::Engine engine({(dir_ / "game.apk").string(), dir_.str()});
  auto& zip = engine.createObject("AndroidZip_bak").addComponent<AndroidZip_bak>();
  struct Result {
    std::string path, error;
    engine::Bytes bytes;
  };
  std::optional<Result> result, refused;
  // The callback writes through a reference, so the optional passed in must outlive the request.
  auto into = [](std::optional<Result>& r) {
    return [&r](const std::optional<std::string>& p, const std::string& e, const engine::Bytes& b) {
      r = Result{p.value_or("(none)"), e, b};
    };
  };
  std::vector<std::string> log;
  // The subscriber writes to the local `log`, so it has to be removed before this function
  // returns.
  int token = engine::Log::subscribe([&](engine::LogLevel, std::string_view m, std::string_view) { log.emplace_back(m); });
  auto run = [&](std::optional<Result>& r) {
    return testing_support::runFramesUntil(engine, [&] { return r.has_value(); }, 700, 3000);
  };

  zip.unzip("big", false, "", into(result));
  zip.unzip("f", false, "", into(refused));
  // No frame has run yet, so the refusal came from within the unzip call. It names the running
  // request's path, `big`, and not the refused one.
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->path, "big");
  EXPECT_EQ(refused->error, "state error");
  EXPECT_EQ(log.back(), "[AndroidZip] unzip state error:1");
  ASSERT_TRUE(run(result));
  EXPECT_EQ(result->error, "");
  // Worker reads use their own set of buffers, separate from `buffer`, which the direct reads
  // fill.
  EXPECT_EQ(result->bytes, AndroidZip_bak::ayncBuffer.bytes_50);
  EXPECT_EQ(text(result->bytes, 20000), patterned(20000));

  result.reset();
  std::string saved = (dir_ / "out/sub/f.txt").string();
  // The folders out/sub do not exist beforehand, so saving has to create them.
  zip.unzip("f", true, saved, into(result));
  ASSERT_TRUE(run(result));
  EXPECT_EQ(result->error, "");
  EXPECT_EQ(testing_support::readFile(saved), "sixty-four");

  result.reset();
  zip.unzip("packed", false, "", into(result));
  ASSERT_TRUE(run(result));
  // A failed read gives "error" with its own path, while a refused request gives "state error".
  EXPECT_EQ(result->error, "error");
  EXPECT_EQ(result->path, "packed");
  engine::Log::unsubscribe(token);
}

TEST_F(LegacyReaderTest, FileUtilReadsAssetsByPathOrPackageUrl) {
  struct Case {
    const char* name;
    const char* path;
  } cases[] = {{"jar:file:///data/app/game.apk!/assets/x/y.txt", "x/y.txt"},
               {"x/y.txt", "x/y.txt"},
               {"a.apk!/assets/b.apk!/assets/c", "c"},
               {"!/assets/", ""}};
  // Everything up to the last "!/assets/" is cut, so the third name leaves `c`. A name without
  // that marker stays as it is.
  for (const Case& c : cases) EXPECT_EQ(AndroidFileUtil::GetAssetFilePath(c.name), c.path) << c.name;

  engine::Bytes y = AndroidFileUtil::ReadFile("jar:file:///data/app/game.apk!/assets/x/y.txt");
  // This asset is compressed and still reads in full, although Exists() below answers false for
  // it.
  EXPECT_EQ(text(y, y->size()), patterned(3000));
  EXPECT_EQ(text(AndroidFileUtil::ReadFile("cfg"), 3), "1.0");
  // A missing asset is an error here, not a null buffer as in AndroidZip_bak.
  EXPECT_NE(errorOf([] { AndroidFileUtil::ReadFile("missing"); }).find("file not found"), std::string::npos);
  // Only what a descriptor opens exists: stored assets.
  EXPECT_TRUE(AndroidFileUtil::Exists("cfg"));
  EXPECT_FALSE(AndroidFileUtil::Exists("x/y.txt"));
  EXPECT_FALSE(AndroidFileUtil::Exists("missing"));
  // Repeated calls return the same manager, which is why the fixture has to reset it.
  EXPECT_EQ(AndroidFileUtil::AssetManager(), AndroidFileUtil::AssetManager());
}

TEST_F(LegacyReaderTest, InputStreamWrapperReadsOnceThenRefuses) {
  auto empty = AndroidFileUtil::OpenFileStream("cfg");
  engine::ByteBuffer buffer(8);
  EXPECT_EQ(empty->Length(), 3);
  // Asking for no bytes also returns 0, so 0 means the end only when the count was above zero.
  EXPECT_EQ(empty->Read(buffer, 0, 0), 0);
  // Asks for 8 and gets the 3 that exist, after which CanRead() turns false.
  EXPECT_EQ(empty->Read(buffer, 0, 8), 3);
  EXPECT_FALSE(empty->CanRead());
  EXPECT_EQ(empty->Read(buffer, 0, 8), 0);  // the end of the stream is 0, not an error
  const std::function<void()> refused[] = {[&] { empty->setPosition(0); }, [&] { empty->Seek(0, script::SeekOrigin::Begin); },
                                           [&] { empty->SetLength(0); }, [&] { empty->Write(buffer, 0, 1); },
                                           [&] { empty->Flush(); }};
  for (const auto& f : refused) EXPECT_NE(errorOf(f).find("is not supported"), std::string::npos);
  empty->Dispose();
  // A second Dispose() must do nothing, although the first has already let go of the stream.
  empty->Dispose();
  EXPECT_EQ(empty->inputStream, nullptr);
  EXPECT_NE(errorOf([&] { empty->Read(buffer, 0, 1); }).find("disposed"), std::string::npos);

  // A wrapper around no stream counts as empty and does not fail.
  InputStreamWrapper none(nullptr);
  EXPECT_EQ(none.Length(), 0);
  EXPECT_FALSE(none.CanRead());

  // Two threads reading one wrapper get every byte exactly once between them.
  auto shared = AndroidFileUtil::OpenFileStream("x/y.txt");
  std::string parts[2];
  // Each thread has its own chunk and its own element of `parts`, so the wrapper is the one thing
  // they share.
  auto reader = [&](int k) {
    engine::ByteBuffer chunk(7);
    // Stops at 0, the end of the stream. If every read fills its chunk, 3000 bytes take 428 reads
    // of 7 and one of 4, split between the threads in no fixed way.
    for (int32_t n; (n = shared->Read(chunk, 0, 7)) > 0;) parts[k].append(chunk.begin(), chunk.begin() + n);
  };
  std::thread a(reader, 0), b(reader, 1);
  // Both threads must have ended before `parts` is read.
  a.join();
  b.join();
  // A byte handed out twice would push the sum above 3000, and a lost one would leave it below.
  EXPECT_EQ(parts[0].size() + parts[1].size(), 3000u);
  EXPECT_EQ(shared->Position(), 3000);
}

}  // namespace
