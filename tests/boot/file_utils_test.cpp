/*
 * Runs FileUtils against real files in a temporary directory and compares the results with the
 * file system. Most operations report failure by throwing HostError, and failure() turns that into
 * text so that a test can look for the path in it; read answers nullopt instead, and a failed
 * append is only logged. Further tests cover text decoding, wildcard matching and MD5, which need
 * no files, and the search path calls, which change the shared LuaFileUtils instance.
 */
#include "boot/FileUtils.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "boot/LuaFileUtils.h"
#include "platform/engine/HostError.h"
#include "platform/engine/Log.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

class FileUtilsTest : public ::testing::Test {
 protected:
  // Gives the path as a string, which is what FileUtils takes, while dir / rel serves the direct
  // file checks.
  std::string at(std::string_view rel) const { return (dir / rel).string(); }
  TempDir dir;
};

// The message of the HostError that f throws.
template <class F>
std::string failure(F f) {
  // When nothing is thrown the returned text holds no path, so a caller searching for one fails
  // without a separate check.
  try {
    f();
  } catch (const engine::HostError& e) {
    return e.what();
  }
  return "(nothing thrown)";
}

TEST_F(FileUtilsTest, ReadDecodesByteOrderMarks) {
  struct Case {
    std::string bytes;
    std::string text;
  } cases[] = {
      {""s, ""},
      {"plain 文字\n", "plain 文字\n"},
      {"\xEF\xBB\xBFv1.2", "v1.2"},
      {"\xFF\xFE" "h\0i\0\xAC\x20"s, "hi\u20AC"},               // UTF-16 LE
      {"\xFE\xFF" "\0h\xD8\x3D\xDE\x00"s, "h\U0001F600"},       // UTF-16 BE with a surrogate pair
      {"\xFF\xFE" "\x00\xD8" "a"s, "\uFFFD\uFFFD"},            // lone surrogate, odd byte
      {"ok\xFF", "ok\uFFFD"},
      // Ill-formed parts among long well-formed runs; a genuine U+FFFD stays as it is.
      {"0123456789abcdef\xC3\xA9" "0123456789\xE0\x80zz\uFFFD 0123456789abcdef\xF4\x90", "0123456789abcdef\u00E9"
       "0123456789\uFFFD\uFFFDzz\uFFFD 0123456789abcdef\uFFFD\uFFFD"},
  };
  // The mark selects the decoding and is dropped. The pair D83D DE00 gives 0x10000 + (0x3D << 10)
  // + 0x200 = U+1F600. In UTF-8, E0 80 gives two replacement characters, because 80 cannot follow
  // E0 and each byte is ill-formed on its own; F4 90 does the same. The s suffix keeps the NUL
  // bytes in the literals.
  for (const Case& c : cases) {
    writeFile(dir / "f.txt", c.bytes);
    EXPECT_EQ(FileUtils::read(at("f.txt")), c.text) << c.bytes;
  }
  // nullopt tells a missing file from an empty one, which gives "".
  EXPECT_EQ(FileUtils::read(at("missing.txt")), std::nullopt);
  EXPECT_EQ(FileUtils::read(dir.str()), std::nullopt);  // a directory
}

TEST_F(FileUtilsTest, CreateMakesDirectoriesAndTruncates) {
  FileUtils::create(at("a/b/c.txt"), std::string("long first text"));
  EXPECT_EQ(readFile(dir / "a/b/c.txt"), "long first text");
  // Shorter than the first text, so a file that was not truncated would show the old tail.
  FileUtils::create(at("a/b/c.txt"), std::string("short"));
  EXPECT_EQ(readFile(dir / "a/b/c.txt"), "short");

  // The length is given because the data begins with a NUL, where a plain C string would end.
  FileUtils::create(at("x/y.bin"), engine::bytesFrom(std::string("\0\1\2", 3)));
  EXPECT_EQ(readFile(dir / "x/y.bin"), std::string("\0\1\2", 3));
  FileUtils::create(at("x/y.bin"), engine::makeBytes(0));
  EXPECT_EQ(fs::file_size(dir / "x/y.bin"), 0u);

  // A null buffer is refused before any file is made, whereas the zero-length buffer above gives
  // an empty file.
  EXPECT_NE(failure([&] { FileUtils::create(at("x/none.bin"), engine::Bytes()); }).find("none.bin"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "x/none.bin"));
  // The parent is a file, so the directory cannot be made.
  EXPECT_NE(failure([&] { FileUtils::create(at("x/y.bin/z.txt"), std::string("t")); }).find("y.bin"),
            std::string::npos);
}

TEST_F(FileUtilsTest, WriteAppend) {
  // Neither the directory nor the file exists yet; appending creates both.
  FileUtils::writeAppend(at("log/new.txt"), "first");
  EXPECT_EQ(readFile(dir / "log/new.txt"), "first");
  FileUtils::writeAppend(at("log/new.txt"), " second");
  EXPECT_EQ(readFile(dir / "log/new.txt"), "first second");

  // The append itself fails (the device is full): logged, not thrown.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  std::vector<std::string> lines;
  // Only Info lines are kept, so the test also fixes the level at which the failure is logged.
  const int token = engine::Log::subscribe(
      [&](engine::LogLevel level, std::string_view message, std::string_view) {
        if (level == engine::LogLevel::Info) lines.emplace_back(message);
      });
  // /dev/full can be opened, but each write to it fails for lack of space. EXPECT_NO_THROW also
  // makes sure that the unsubscribe below is reached while lines still exists.
  EXPECT_NO_THROW(FileUtils::writeAppend("/dev/full", "x"));
  engine::Log::unsubscribe(token);
  ASSERT_EQ(lines.size(), 1u);
  // rfind with position 0 finds the text only at the very start.
  EXPECT_EQ(lines[0].rfind("文件打开失败", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("/dev/full"), std::string::npos) << lines[0];
}

TEST_F(FileUtilsTest, GetFiles) {
  for (const char* file : {"a.lua", "a.txt", "a.lua.bak", "x/y/b.lua", "x/c.LUA", "x/y/z/d.lua"}) writeFile(dir / file, "");
  // A directory whose name fits the pattern must not be listed as a file.
  fs::create_directories(dir / "dir.lua");
  // The link points back to the root of the search; following it would list the same files again.
  fs::create_directory_symlink(dir.path(), dir / "x/loop");  // not followed

  // Without a pattern only the top directory is listed, in sorted order.
  EXPECT_EQ(FileUtils::getFiles(dir.str()), (std::vector<std::string>{at("a.lua"), at("a.lua.bak"), at("a.txt")}));
  // With a pattern the search goes into subdirectories. It is case-sensitive, which leaves out
  // x/c.LUA, and has to match the whole name, which leaves out a.lua.bak.
  EXPECT_EQ(FileUtils::getFiles(dir.str(), "*.lua"),
            (std::vector<std::string>{at("a.lua"), at("x/y/b.lua"), at("x/y/z/d.lua")}));
  // "?.txt" finds a.txt although the path is longer, so the pattern is held against the file name
  // alone.
  EXPECT_EQ(FileUtils::getFiles(dir.str(), "?.txt"), (std::vector<std::string>{at("a.txt")}));
  EXPECT_NE(failure([&] { FileUtils::getFiles(at("nope")); }).find("nope"), std::string::npos);
  EXPECT_NE(failure([&] { FileUtils::getFiles(at("nope"), "*"); }).find("nope"), std::string::npos);
}

TEST(FileUtilsWildcard, Matches) {
  struct Case {
    const char* name;
    const char* pattern;
    bool match;
  } cases[] = {
      {"a.lua", "*.lua", true},     {"a.luac", "*.lua", false},  {"a.lua", "*", true},
      {"", "*", true},              {"ab", "a?", true},          {"a", "a?", false},
      {"中.lua", "?.lua", true},    {"中文.lua", "?.lua", false}, {"abcabd", "*ab?", true},
      {"mississippi", "m*iss*ppi", true}, {"mississippi", "m*iss*pi?", false}, {"A.lua", "a.lua", false},
  };
  // "?" stands for one character, not one byte, so it covers 中, which takes three bytes. "*ab?" on
  // "abcabd" needs a second try: the first "ab" leaves "abd" over, the second one reaches the end.
  // "m*iss*pi?" fails because nothing follows the only "pi" for "?" to take.
  for (const Case& c : cases) EXPECT_EQ(FileUtils::matchesWildcard(c.name, c.pattern), c.match) << c.name << " " << c.pattern;
}

TEST_F(FileUtilsTest, CopyDeleteAndExistence) {
  writeFile(dir / "src.txt", "new");
  writeFile(dir / "out/dest.txt", "old old old");
  // The target is longer than the source, so anything left of the old content would show.
  FileUtils::copy(at("src.txt"), at("out/dest.txt"));
  EXPECT_EQ(readFile(dir / "out/dest.txt"), "new");
  FileUtils::copy(at("src.txt"), at("deep/er/dest.txt"));
  EXPECT_EQ(readFile(dir / "deep/er/dest.txt"), "new");
  EXPECT_NE(failure([&] { FileUtils::copy(at("absent.txt"), at("d.txt")); }).find("absent.txt"), std::string::npos);

  // exists answers only for directories and fileExists only for files; each says false to the
  // other kind.
  EXPECT_TRUE(FileUtils::exists(at("deep")));
  EXPECT_FALSE(FileUtils::exists(at("src.txt")));
  EXPECT_TRUE(FileUtils::fileExists(at("src.txt")));
  EXPECT_FALSE(FileUtils::fileExists(at("deep")));
  EXPECT_FALSE(FileUtils::exists(""));

  FileUtils::delete_(at("src.txt"));
  EXPECT_FALSE(fs::exists(dir / "src.txt"));
  // Deleting a file that is already gone is no error.
  EXPECT_NO_THROW(FileUtils::delete_(at("src.txt")));
  FileUtils::delete_(at("deep"));  // not a file: left alone
  EXPECT_TRUE(fs::exists(dir / "deep"));

  FileUtils::createDir(at("made/here"));
  // A directory that is already there is accepted; a file at that path, tried below, is an error.
  FileUtils::createDir(at("made/here"));
  EXPECT_TRUE(fs::is_directory(dir / "made/here"));
  EXPECT_THROW(FileUtils::createDir(at("deep/er/dest.txt")), engine::HostError);
}

// A path with a NUL byte would be read by the system only up to the NUL, naming another file: it
// names nothing, and every operation that would change files refuses it.
TEST_F(FileUtilsTest, APathHoldingANulNamesNoFile) {
  writeFile(dir / "a", "the file before the NUL");
  // Up to the NUL this is the path of the existing file a, so an operation that passed it on as a
  // C string would reach that file.
  const std::string cut = at("a") + "\0.txt"s;
  EXPECT_FALSE(FileUtils::fileExists(cut));
  EXPECT_FALSE(FileUtils::exists(dir.str() + "\0x"s));
  EXPECT_EQ(FileUtils::read(cut), std::nullopt);
  const std::function<void()> refused[] = {
      [&] { FileUtils::create(cut, "over"); },    [&] { FileUtils::writeAppend(cut, "more"); },
      [&] { FileUtils::delete_(cut); },           [&] { FileUtils::copy(at("a"), cut); },
      [&] { FileUtils::getSize(cut); },           [&] { FileUtils::DeleteDirectory(dir.str() + "\0x"s); },
      [&] { FileUtils::createDir(cut); },
  };
  for (const auto& op : refused) EXPECT_NE(failure(op).find("holds a NUL byte"), std::string::npos) << failure(op);
  // create, writeAppend, delete_ and copy would each have changed or removed this file if they had
  // used the shortened path.
  EXPECT_EQ(readFile(dir / "a"), "the file before the NUL");
}

TEST_F(FileUtilsTest, SizeIsTheLow32Bits) {
  writeFile(dir / "five", "12345");
  EXPECT_EQ(FileUtils::getSize(at("five")), 5);
  const int fd = ::open(at("sparse").c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  // The size becomes 4294967303 bytes, whose low 32 bits are 7. Extending by ftruncate leaves a
  // hole, so file systems with sparse files need hardly any space for it.
  ASSERT_EQ(::ftruncate(fd, (off_t(1) << 32) + 7), 0);
  ::close(fd);
  EXPECT_EQ(FileUtils::getSize(at("sparse")), 7);
  EXPECT_NE(failure([&] { FileUtils::getSize(at("gone")); }).find("gone"), std::string::npos);
}

TEST_F(FileUtilsTest, LastWriteTimeRoundsHalfToEven) {
  struct Case {
    time_t seconds;
    long nanos;
    const char* text;
  } cases[] = {
      {1, 0, "1"},           {1, 499999999, "1"}, {1, 500000000, "2"}, {2, 500000000, "2"},
      {2, 500000001, "3"},   {0, 0, "0"},         {-2, 500000000, "-2"}, {-3, 500000000, "-2"},
      {1700000000, 999999999, "1700000001"},
  };
  writeFile(dir / "t", "");
  for (const Case& c : cases) {
    // Nanoseconds count upwards from the seconds, also before 1970: -2 s and 500000000 ns is -1.5,
    // which rounds to the even -2, and -3 s with the same part is -2.5, which gives -2 as well.
    // 1.5 and 2.5 likewise both give 2.
    const timespec times[2] = {{c.seconds, c.nanos}, {c.seconds, c.nanos}};
    ASSERT_EQ(::utimensat(AT_FDCWD, at("t").c_str(), times, 0), 0);
    EXPECT_EQ(FileUtils::getLastWriteTime(at("t")), c.text) << c.seconds << "." << c.nanos;
  }
  EXPECT_THROW(FileUtils::getLastWriteTime(at("gone")), engine::HostError);
}

TEST(FileUtilsText, BytesToString) {
  EXPECT_EQ(FileUtils::bytesToString(nullptr), "");
  // Unlike read, bytesToString keeps the byte order mark as U+FEFF.
  EXPECT_EQ(FileUtils::bytesToString(engine::bytesFrom("\xEF\xBB\xBF" "cfg")), "\uFEFFcfg");
  EXPECT_EQ(FileUtils::bytesToString(engine::bytesFrom("a\xC3")), "a\uFFFD");
  // The three bytes are the valid start of a four-byte character, so together they give one
  // replacement, and the A after them survives.
  EXPECT_EQ(FileUtils::bytesToString(engine::bytesFrom("\xF0\x90\x80" "A")), "\uFFFDA");
}

TEST(FileUtilsText, Md5Sum) {
  struct Case {
    std::string input;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      {"a中b", "0166d849f21a9d699d896ea2a79a375f"},     // = "a?b": one "?" per character
      {"\U0001F600", "d1457b72c3fb323a2671125aef3eab5d"},  // = "?"
      {"x\xFFy\xC3\xA9\xE4", "40ee645251580462de07c6e3be020c3f"},  // = "x?y??"
  };
  // Each character outside ASCII is hashed as a single "?", and so is each ill-formed byte here,
  // so different texts can share a digest.
  for (const Case& c : cases) EXPECT_EQ(FileUtils::Md5Sum(c.input), c.digest) << c.input;
  // Around the 56-byte padding boundary.
  EXPECT_EQ(FileUtils::Md5Sum(std::string(55, 'a')), "ef1772b6dff9a122358552954ad0df65");
  // MD5 adds one byte and an eight-byte length and fills up to blocks of 64. 55 + 1 + 8 = 64 still
  // fits in one block; 56 bytes need a second.
  EXPECT_EQ(FileUtils::Md5Sum(std::string(56, 'a')), "3b0c8ac703f828b04c6c197006d17218");
  EXPECT_EQ(FileUtils::Md5Sum(std::string(64, 'a')), "014842d480b571495a4a0363793f7367");
}

TEST_F(FileUtilsTest, DeleteDirectory) {
  TempDir outside;
  writeFile(outside / "keep.txt", "keep");
  writeFile(dir / "tree/ro.txt", "r");
  writeFile(dir / "tree/sub/locked/ro2.txt", "r");
  fs::create_directories(dir / "tree/empty/emptier");
  fs::permissions(dir / "tree/ro.txt", fs::perms::owner_read);
  fs::permissions(dir / "tree/sub/locked/ro2.txt", fs::perms::owner_read);
  // Removing an entry needs write permission on its directory, so ro2.txt cannot go until locked
  // is made writable again; this matters when the tests run as an ordinary user.
  fs::permissions(dir / "tree/sub/locked", fs::perms::owner_read | fs::perms::owner_exec);
  fs::create_directory_symlink(outside.path(), dir / "tree/link");

  FileUtils::DeleteDirectory(at("tree"));
  EXPECT_FALSE(fs::exists(dir / "tree"));
  EXPECT_EQ(readFile(outside / "keep.txt"), "keep");  // a link is removed, not followed
  // The tree is gone by now, and a missing directory is an error here, unlike a missing file in
  // delete_.
  EXPECT_NE(failure([&] { FileUtils::DeleteDirectory(at("tree")); }).find("tree"), std::string::npos);
}

TEST(FileUtilsSearchPath, ForwardsToTheCurrentLoader) {
  // Drops the shared instance, so that paths added elsewhere do not appear in the lists below.
  LuaFileUtils::instance.reset();
  FileUtils::AddSearchPath("/d/?");
  FileUtils::AddSearchPath("/e/?");
  FileUtils::AddSearchPath("/d/?");
  // Adding a path again moves it to the end and keeps no duplicate: /d, /e and again /d give /e,
  // /d.
  EXPECT_EQ(LuaFileUtils::Instance()->searchPaths, (std::vector<std::string>{"/e/?", "/d/?"}));
  FileUtils::RemoveSeachPath("/d/?");
  // Removing a path that was never added changes nothing.
  FileUtils::RemoveSeachPath("/x/?");
  EXPECT_EQ(LuaFileUtils::Instance()->searchPaths, (std::vector<std::string>{"/e/?"}));
}

}  // namespace
