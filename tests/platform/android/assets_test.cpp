// The Android stand-in's asset side over real zip files: the asset manager's streams and
// descriptors, the package manager's version code and the expansion zip library's files.
#include <gtest/gtest.h>

#include <string>

#include "platform/android/Activity.h"
#include "platform/android/ExpansionZip.h"
#include "platform/android/PlatformError.h"
#include "platform/reader/PackageFixture.h"
#include "support/TestSupport.h"

using namespace package_fixture;
using testing_support::TempDir;
using testing_support::errorOf;

namespace {

// Reads a stream to its end in steps of `step` bytes.
std::string drain(android::InputStream& in, int32_t step) {
  std::string out;
  std::string chunk(size_t(step), '\0');
  // Only -1 ends the loop. A read may return fewer bytes than asked for, so just the first n bytes
  // of the chunk are kept; the rest is left over from an earlier read.
  for (int32_t n; (n = in.read(reinterpret_cast<uint8_t*>(chunk.data()), step)) != -1;) {
    EXPECT_GT(n, 0);
    out.append(chunk, 0, size_t(n));
  }
  return out;
}

class AndroidAssetsTest : public ::testing::Test {
 protected:
  // The package path, version code and expansion directory are static settings that outlast a
  // test, so all three are set afresh here. Entries with a final true are stored as they are; the
  // others are compressed.
  AndroidAssetsTest() {
    writePackage(dir_ / "game.apk", {{"assets/stored.bin", patterned(70000), true},
                                     {"assets/packed.txt", patterned(70000, 'k')},
                                     {"assets/empty", "", true},
                                     {"lib/x.so", "elf", true}});
    android::Activity::setPackageResourcePath((dir_ / "game.apk").string());
    android::Activity::setVersionCode(1);
    android::Activity::setExpansionDirectory("");
  }
  TempDir dir_;
  android::Activity activity_;
};

TEST_F(AndroidAssetsTest, StreamsReadSkipAndCloseStoredAndCompressedAssets) {
  auto assets = activity_.getAssets();
  for (const char* name : {"stored.bin", "packed.txt"}) {
    const std::string want = name[0] == 's' ? patterned(70000) : patterned(70000, 'k');
    auto in = assets->open(name);
    EXPECT_EQ(in->available(), 70000) << name;
    // A read of zero bytes returns 0 without needing a buffer and without moving on: the next read
    // still starts at byte 0.
    EXPECT_EQ(in->read(nullptr, 0), 0);
    std::string head(100, '\0');
    ASSERT_EQ(in->read(reinterpret_cast<uint8_t*>(head.data()), 100), 100);
    EXPECT_EQ(head, want.substr(0, 100));
    EXPECT_EQ(in->skip(0), 0);
    EXPECT_EQ(in->skip(-5), 0);
    // With the 100 bytes already read this makes 1000, which leaves 70000 - 1000 = 69000 and makes
    // the rest start at offset 1000. The zero and negative skips above moved nothing.
    EXPECT_EQ(in->skip(900), 900);
    EXPECT_EQ(in->available(), 69000);
    EXPECT_EQ(drain(*in, 4096), want.substr(1000)) << name;
    EXPECT_EQ(in->available(), 0);
    EXPECT_EQ(in->skip(10), 0);
    in->close();
    // A second close is accepted, while asking a closed stream what is available is an error.
    in->close();
    EXPECT_NE(errorOf([&] { in->available(); }).find("stream closed"), std::string::npos);
  }
  // At the end of the data a read of zero bytes still gives 0; a read that wants a byte gets -1.
  EXPECT_EQ(assets->open("empty")->read(nullptr, 0), 0);
  uint8_t b;
  EXPECT_EQ(assets->open("empty")->read(&b, 1), -1);
}

TEST_F(AndroidAssetsTest, DescriptorsOpenOnlyStoredAssetsAndMissingOnesFail) {
  auto assets = activity_.getAssets();
  EXPECT_EQ(assets->openFd("stored.bin")->getLength(), 70000);
  EXPECT_EQ(assets->openFd("empty")->getLength(), 0);
  EXPECT_NE(errorOf([&] { assets->openFd("packed.txt"); }).find("compressed"), std::string::npos);
  // x.so is in the package but under lib/, outside the assets/ folder that names are relative to.
  // A leading slash is not stripped.
  for (const char* missing : {"nope", "x.so", "/stored.bin", ""}) {
    EXPECT_NE(errorOf([&] { assets->openFd(missing); }).find("file not found"), std::string::npos) << missing;
    EXPECT_NE(errorOf([&] { assets->open(missing); }).find("file not found"), std::string::npos) << missing;
  }
  // A package that is not a zip has no assets.
  testing_support::writeFile(dir_ / "broken.apk", "not a zip");
  android::Activity::setPackageResourcePath((dir_ / "broken.apk").string());
  // A damaged package gives the same error as a missing asset, whereas a damaged expansion file
  // fails with "cannot open".
  EXPECT_NE(errorOf([&] { activity_.getAssets()->open("stored.bin"); }).find("file not found"), std::string::npos);
}

TEST_F(AndroidAssetsTest, PackageManagerKnowsTheInstalledPackageAndItsVersionCode) {
  EXPECT_EQ(activity_.getPackageName(), "game");
  auto info = activity_.getPackageManager()->getPackageInfo("game", 0);
  EXPECT_EQ(info.versionCode, 1);
  android::Activity::setVersionCode(42);
  EXPECT_EQ(activity_.getPackageManager()->getPackageInfo("game", 0).versionCode, 42);
  EXPECT_NE(errorOf([&] { activity_.getPackageManager()->getPackageInfo("other", 0); }).find("not installed"),
            std::string::npos);
}

TEST_F(AndroidAssetsTest, ExpansionFilesAreFoundByVersionAndPackageName) {
  using android::ExpansionSupport;
  EXPECT_EQ(ExpansionSupport::getAPKExpansionZipFile(activity_, 3, 0), nullptr);

  writePackage(dir_ / "main.3.game.obb", {{"assets/a", "main-a", true}, {"assets/b", "main-b", true},
                                          {"assets/packed", patterned(5000)}});
  writePackage(dir_ / "patch.4.game.obb", {{"assets/b", "patch-b", true}});
  // Patch version 0 asks for no patch, so patch.4.game.obb is ignored although it exists, and
  // assets/b comes from the main file.
  auto obb = ExpansionSupport::getAPKExpansionZipFile(activity_, 3, 0);
  ASSERT_NE(obb, nullptr);
  EXPECT_EQ(obb->getAssetFileDescriptor("assets/a")->getLength(), 6);
  EXPECT_EQ(drain(*obb->getInputStream("assets/b"), 3), "main-b");
  // A compressed entry has no descriptor but can be streamed.
  EXPECT_EQ(obb->getAssetFileDescriptor("assets/packed"), nullptr);
  EXPECT_EQ(drain(*obb->getInputStream("assets/packed"), 777), patterned(5000));
  EXPECT_EQ(obb->getAssetFileDescriptor("assets/none"), nullptr);
  EXPECT_EQ(obb->getInputStream("assets/none"), nullptr);

  // The patch lies over the main file: its own assets/b wins, and assets/a, which it lacks, still
  // comes from the main one.
  auto patched = ExpansionSupport::getAPKExpansionZipFile(activity_, 3, 4);
  EXPECT_EQ(drain(*patched->getInputStream("assets/b"), 64), "patch-b");
  EXPECT_EQ(drain(*patched->getInputStream("assets/a"), 64), "main-a");
  // Versions must match exactly: main.3 does not serve a request for 2.
  EXPECT_EQ(ExpansionSupport::getAPKExpansionZipFile(activity_, 2, 0), nullptr);

  // The expansion directory setting moves the search; a damaged file is an error, not "no file".
  TempDir other;
  // An intact main.3.game.obb still lies beside game.apk, so the error below can come only from
  // the new directory.
  testing_support::writeFile(other / "main.3.game.obb", "damaged");
  android::Activity::setExpansionDirectory(other.str());
  EXPECT_NE(errorOf([&] { ExpansionSupport::getAPKExpansionZipFile(activity_, 3, 0); }).find("cannot open"),
            std::string::npos);
}

}  // namespace
