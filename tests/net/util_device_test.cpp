/*
 * Checks helper functions by their visible results: the error text of a package install that
 * cannot start, text files read and written whole, and the fixed answers of the iOS calls. Each
 * test calls static functions and compares what they return, what they log or what is on disk. A
 * LogRecorder created ahead of the calls collects their lines, and the file tests work in a
 * temporary directory of their own.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "net/QuarnToIOS.h"
#include "net/Util.h"
#include "platform/engine/HostError.h"
#include "platform/script/ScriptTest.h"
#include "support/TestSupport.h"

namespace {
using namespace std::string_literals;
using engine::LogLevel;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

TEST(UtilTest, InstallAPKReportsTheFailedStartForBothAttempts) {
  script_test::LogRecorder log;
  std::string first = Util::installAPK("/sdcard/update/game.apk", false);
  std::string retry = Util::installAPK("/sdcard/update/game.apk", true);
  for (const std::string* text : {&first, &retry}) {
    EXPECT_EQ(text->rfind("Error Install APK:", 0), 0u) << *text;
    EXPECT_NE(text->find("act=android.intent.action.VIEW dat=file:///sdcard/update/game.apk "
                         "typ=application/vnd.android.package-archive"),
              std::string::npos)
        << *text;
    EXPECT_NE(text->find(" -- "), std::string::npos);
  }
  EXPECT_TRUE(first.ends_with("  bRetry=False"));
  EXPECT_TRUE(retry.ends_with("  bRetry=True"));
  // The first attempt names the stock installer with a new task; the retry leaves the choice open.
  EXPECT_NE(first.find("flg=0x10000000 cmp=com.android.packageinstaller/"
                       "com.android.packageinstaller.PackageInstallerActivity"),
            std::string::npos)
      << first;
  EXPECT_EQ(retry.find("flg="), std::string::npos);
  EXPECT_EQ(retry.find("cmp="), std::string::npos);
  // Each attempt logs the very text it returned, once and in call order.
  EXPECT_EQ(log.at(LogLevel::Error), (std::vector<std::string>{first, retry}));
  EXPECT_FALSE(log.contains("Install New Apk Ok"));
}

TEST(UtilTest, File2strDecodesByteOrderMarks) {
  TempDir dir;
  // The s suffix keeps the bytes after a NUL, where a plain literal would end. In the surrogate
  // row D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. In the last row the "a" stands
  // apart because it would otherwise be read as part of the hex escape.
  struct Case {
    std::string bytes;
    std::string text;
  } cases[] = {
      {""s, ""},
      {"plain 文字\n", "plain 文字\n"},
      {"\xEF\xBB\xBF{\"v\":1}", "{\"v\":1}"},
      {"\xFF\xFE" "h\0i\0\xAC\x20"s, "hi\u20AC"},          // UTF-16 LE
      {"\xFE\xFF" "\0h\xD8\x3D\xDE\x00"s, "h\U0001F600"},  // UTF-16 BE, surrogate pair
      {"\xFF\xFE" "\x00\xD8" "a"s, "\uFFFD\uFFFD"},       // lone surrogate, odd last byte
  };
  for (const Case& c : cases) {
    writeFile(dir / "f.txt", c.bytes);
    EXPECT_EQ(Util::file2str((dir / "f.txt").string()), c.text) << c.bytes;
  }
  // A missing file gives no value, which sets it apart from an empty one, which gives an empty
  // string.
  EXPECT_EQ(Util::file2str((dir / "missing.txt").string()), std::nullopt);
  // Opened, but reading it fails: that goes to the caller.
  EXPECT_THROW(Util::file2str(dir.str()), engine::HostError);
}

TEST(UtilTest, Str2fileTruncatesAndNeedsItsDirectory) {
  TempDir dir;
  std::string file = (dir / "out.txt").string();
  Util::str2file("a long first text", file);
  // Shorter than the first text, so a write without truncation would leave the old tail behind.
  Util::str2file("short 文字", file);
  EXPECT_EQ(readFile(file), "short 文字");
  Util::str2file("", file);
  EXPECT_EQ(std::filesystem::file_size(file), 0u);
  // Parent directories are not created; the failed open is thrown to the caller.
  EXPECT_THROW(Util::str2file("x", (dir / "no/such/dir.txt").string()), engine::HostError);
}

TEST(QuarnToIOSTest, NeutralAnswersEachWithItsLogLine) {
  script_test::LogRecorder log;
  // Two passes show that the line is logged at every call, not just the first.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(QuarnToIOS::getIDFA(), "");
    EXPECT_FALSE(QuarnToIOS::isPhoneX());
  }
  QuarnToIOS::CallStatic("openUrl", "{\"url\":\"x\"}");
  EXPECT_EQ(log.at(LogLevel::Info), (std::vector<std::string>{"call getIDFA", "call isPhoneX", "call getIDFA",
                                                              "call isPhoneX",
                                                              "CallStatic methodName=openUrl jsonStr={\"url\":\"x\"}"}));
}

}  // namespace
