#include "boot/LuaFileUtils.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "archive/SevenZipHelper.h"
#include "platform/engine/HostError.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

// Takes only the first size bytes, since the shared buffer is far longer than the file it holds.
// The bytes must not be null, so callers assert that first.
std::string text(const engine::Bytes& bytes, int32_t size) { return std::string(engine::asText(*bytes, size_t(size))); }

// Each test starts with a fresh current loader and no shared buffer, inside its own working directory.
class LuaFileUtilsTest : public ::testing::Test {
 protected:
  // The old loader is dropped before New makes the next one current. The size limit is restored
  // because one test lowers it to 1000, and the working directory is saved before it changes, so
  // relative patterns such as "?.lua" resolve inside the temporary directory.
  void SetUp() override {
    LuaFileUtils::instance.reset();
    LuaFileUtils::buffer.reset();
    LuaFileUtils::MAX_BUFF_SIZE = 4194304;
    loader = LuaFileUtils::New();
    oldCwd = fs::current_path();
    fs::current_path(dir.path());
  }
  // Leaves the temporary directory while it still exists: dir is destroyed only after this has
  // run.
  void TearDown() override { fs::current_path(oldCwd); }

  engine::Bytes read(const std::string& name, int32_t& size) { return loader->ReadFile(name, size); }

  TempDir dir;
  fs::path oldCwd;
  // A second owner beside the class-wide reference, so this loader stays alive when a test makes
  // another one current.
  std::shared_ptr<LuaFileUtils> loader;
};

TEST_F(LuaFileUtilsTest, CurrentLoaderLifecycle) {
  EXPECT_EQ(LuaFileUtils::Instance(), loader);
  // New takes over as current even though the fixture still holds the first loader.
  auto second = LuaFileUtils::New();
  EXPECT_EQ(LuaFileUtils::Instance(), second);

  auto bundle = std::make_shared<engine::MemoryBundle>();
  second->AddSearchPath("?", true);
  second->AddSearchBundle("lua", bundle);
  second->ReadFileProxy = [](const std::optional<std::string>&, int32_t&) { return engine::Bytes(); };
  second.reset();
  // The class-wide reference may be the last one: the loader must survive its own Dispose.
  LuaFileUtils::instance->Dispose();
  EXPECT_EQ(LuaFileUtils::instance, nullptr);
  EXPECT_TRUE(bundle->unloaded());

  // With no current loader, Instance makes one, and nothing set on the disposed loader carries
  // over to it.
  auto fresh = LuaFileUtils::Instance();
  EXPECT_TRUE(fresh->searchPaths.empty());
  EXPECT_TRUE(fresh->zipMap.empty());
  EXPECT_FALSE(fresh->ReadFileProxy);
  EXPECT_FALSE(fresh->beZip);
  EXPECT_EQ(LuaFileUtils::GetOSDir(), "Android");
}

// A true flag puts the pattern at the front and false puts it at the end, so adding a, b, c in
// front gives c, b, a. A pattern already in the list is refused whatever the flag, and it keeps
// its place.
TEST_F(LuaFileUtilsTest, SearchListOrderAndDuplicates) {
  EXPECT_TRUE(loader->AddSearchPath("a/?", true));
  EXPECT_TRUE(loader->AddSearchPath("b/?", true));
  EXPECT_TRUE(loader->AddSearchPath("c/?", true));
  EXPECT_FALSE(loader->AddSearchPath("a/?", true));
  EXPECT_FALSE(loader->AddSearchPath("b/?", false));
  EXPECT_TRUE(loader->AddSearchPath("A/?", false));  // case-sensitive
  EXPECT_EQ(loader->searchPaths, (std::vector<std::string>{"c/?", "b/?", "a/?", "A/?"}));

  EXPECT_TRUE(loader->RemoveSearchPath("b/?"));
  EXPECT_FALSE(loader->RemoveSearchPath("b/?"));
  EXPECT_EQ(loader->searchPaths, (std::vector<std::string>{"c/?", "a/?", "A/?"}));
}

// The first pattern whose file exists wins: "a" gives src/Lua/a.lua although a plain "a" exists
// too, while "only" misses there and falls through to "?". The ending is removed before the name
// is put in, so "a.lua" does not become a.lua.lua. An empty name comes back as it is, not as a
// miss.
TEST_F(LuaFileUtilsTest, FindFileOnDisk) {
  writeFile(dir / "src/Lua/a.lua", "A");
  writeFile(dir / "a", "root a");
  writeFile(dir / "only", "x");
  fs::create_directories(dir / "src/Lua/pkg.lua");  // a directory is not a file
  writeFile(dir / "pkg", "pkg");
  loader->AddSearchPath("src/Lua/?.lua", false);
  loader->AddSearchPath("?", false);

  struct Case {
    std::string name;
    std::optional<std::string> found;
  } cases[] = {
      {"a", "src/Lua/a.lua"},
      {"a.lua", "src/Lua/a.lua"},
      {"only", "only"},
      {"pkg", "pkg"},
      {"missing", std::nullopt},
      {"", ""},
      {"/abs/x", "/abs/x.lua"},      // absolute names are not looked up
      {"/abs/x.lua", "/abs/x.lua"},
  };
  for (const Case& c : cases) EXPECT_EQ(loader->FindFile(c.name), c.found) << c.name;
}

TEST_F(LuaFileUtilsTest, ExistsHookIsTheOnlyTest) {
  writeFile(dir / "a.lua", "on disk");
  loader->AddSearchPath("?.lua", false);
  loader->AddSearchPath("x/?/?.txt", false);
  std::vector<std::string> asked;
  loader->ExistsFileProxy = [&](const std::string& path) {
    asked.push_back(path);
    return false;
  };
  EXPECT_EQ(loader->FindFile("a"), std::nullopt);
  // A "?.lua" pattern also tries the library-folder form, after every single-file form.
  EXPECT_EQ(asked, (std::vector<std::string>{"a.lua", "x/a/a.txt", "a/init.lua"}));

  loader->ExistsFileProxy = [](const std::string& path) { return path == "x/q?/q?.txt"; };
  EXPECT_EQ(loader->FindFile("q?"), "x/q?/q?.txt");  // a "?" in the name is not a placeholder
}

TEST_F(LuaFileUtilsTest, ReadFileFromDiskUsesTheSharedBuffer) {
  writeFile(dir / "scripts/plain.lua", "print('hi')");
  writeFile(dir / "scripts/empty.lua", "");
  const std::string source(100000, 'x');
  auto packed = SevenZipHelper::Compress(engine::ByteBuffer(source.begin(), source.end()));
  writeFile(dir / "scripts/packed.lua", std::string(packed->begin(), packed->end()));
  loader->AddSearchPath((dir / "scripts/?.lua").string(), false);

  // A value no read can produce, so the check on the text also proves that the size was written.
  int32_t size = -7;
  auto bytes = read("plain", size);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes, LuaFileUtils::buffer);
  // The array has the full 4 MiB capacity while only 11 bytes are valid; size, not the array's
  // length, bounds the content.
  EXPECT_EQ(bytes->size(), 4194304u);
  EXPECT_EQ(text(bytes, size), "print('hi')");

  bytes = read("packed", size);
  ASSERT_TRUE(bytes);
  // Unpacked data gets an array of its own with the exact length, because the shared buffer holds
  // the packed input.
  EXPECT_NE(bytes, LuaFileUtils::buffer);
  EXPECT_EQ(size, int32_t(source.size()));
  EXPECT_EQ(bytes->size(), source.size());
  EXPECT_EQ(text(bytes, size), source);

  bytes = read("empty", size);
  // An empty file counts as found: the result is the buffer with size 0, whereas a missing file
  // gives null with size 0.
  EXPECT_EQ(bytes, LuaFileUtils::buffer);
  EXPECT_EQ(size, 0);

  size = 9;
  EXPECT_EQ(read("missing", size), nullptr);
  EXPECT_EQ(size, 0);
  // The absolute name skips the search list but still gets ".lua" added, which leads to
  // scripts/plain.lua.
  EXPECT_EQ(read((dir / "scripts/plain").string(), size), LuaFileUtils::buffer);  // absolute name
  EXPECT_EQ(text(LuaFileUtils::buffer, size), "print('hi')");
  EXPECT_EQ(read("/no/such/file", size), nullptr);
  EXPECT_EQ(size, 0);

  // Neither a directory nor a named pipe is a script file; the pipe must not stall the lookup.
  fs::create_directories(dir / "scripts/folder.lua");
  // Opening a pipe for reading normally blocks until a writer appears, so a lookup that simply
  // tried to open it would hang here.
  ASSERT_EQ(::mkfifo((dir / "scripts/pipe.lua").c_str(), 0644), 0);
  writeFile(dir / "later/pipe.lua", "after the pipe");
  writeFile(dir / "later/folder.lua", "after the folder");
  // Added at the end, so these files are reached only if the pipe and the directory under scripts
  // were passed over.
  loader->AddSearchPath((dir / "later/?.lua").string(), false);
  for (const char* name : {"pipe", "folder"}) {
    bytes = read(name, size);
    ASSERT_TRUE(bytes) << name;
    EXPECT_EQ(text(bytes, size), std::string("after the ") + (name[0] == 'p' ? "pipe" : "folder"));
  }
}

// The shared buffer keeps old bytes past the valid length; they must not make a short file look packed.
TEST_F(LuaFileUtilsTest, StaleBytesNeverLookCompressed) {
  // Reading the three-byte file overwrites the first three marker bytes with the same values and
  // leaves the last two behind. The buffer then holds the whole marker, and only the size of 3
  // shows that the file does not.
  auto shared = LuaFileUtils::getBuffer(16);
  const uint8_t marker[] = {0x5D, 0x00, 0x00, 0x80, 0x00};
  std::copy(std::begin(marker), std::end(marker), shared->begin());

  writeFile(dir / "short", std::string("\x5D\x00\x00", 3));
  loader->AddSearchPath("?", false);
  int32_t size = 0;
  auto bytes = read("short", size);
  ASSERT_EQ(bytes, shared);
  EXPECT_EQ(size, 3);

  // The same rule for bytes from a hook: it reports 4 valid bytes, one short of the marker, so the
  // buffer must come back untouched.
  loader->ReadFileProxy = [&](const std::optional<std::string>&, int32_t& hookSize) {
    hookSize = 4;
    return shared;
  };
  bytes = read("short", size);
  EXPECT_EQ(bytes, shared);
  EXPECT_EQ(size, 4);
}

// A compressed file cut short (an interrupted copy) read after a longer one: the shared buffer still
// holds the longer file's tail, which must not complete the cut one.
TEST_F(LuaFileUtilsTest, ACutCompressedFileIsAnErrorNamingIt) {
  // Varied lines keep the packed form long; a repeated character would shrink too far for the cut
  // at 40 bytes to remove much, which the length check below guards.
  std::string source = "return 'whole'\n";
  for (int i = 0; i < 400; ++i) source += "local v" + std::to_string(i) + " = " + std::to_string(i * 7919) + "\n";
  auto packed = SevenZipHelper::Compress(engine::ByteBuffer(source.begin(), source.end()));
  const std::string whole(packed->begin(), packed->end());
  ASSERT_GT(whole.size(), 200u);
  writeFile(dir / "whole.lua", whole);
  writeFile(dir / "cut.lua", whole.substr(0, 40));
  loader->AddSearchPath("?.lua", false);

  int32_t size = 0;
  // This read must come first: it leaves the complete packed bytes in the shared buffer. The cut
  // file then replaces the first 40 with identical ones, so a decoder that ran past size would
  // find the right continuation and succeed.
  auto bytes = read("whole", size);
  ASSERT_TRUE(bytes);
  // Comparing inside ASSERT_TRUE keeps a failure from printing both long texts.
  ASSERT_TRUE(text(bytes, size) == source) << size;
  try {
    bytes = read("cut", size);
    FAIL() << "read " << size << " bytes: " << (bytes ? text(bytes, size).substr(0, 20) : "none");
  } catch (const engine::HostError& e) {
    EXPECT_NE(std::string(e.what()).find("'cut'"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("truncated"), std::string::npos) << e.what();
  }
}

TEST_F(LuaFileUtilsTest, ReadHook) {
  writeFile(dir / "found.lua", "disk");
  loader->AddSearchPath("?.lua", false);
  std::vector<std::optional<std::string>> asked;
  auto packed = SevenZipHelper::Compress(engine::ByteBuffer{'o', 'k'});
  // The hook gets the result of the lookup, or no path when nothing was found, and its answer
  // stands even when a file exists on disk. Its three branches cover leaving size alone, setting
  // it with null bytes, and returning packed bytes.
  loader->ReadFileProxy = [&](const std::optional<std::string>& path, int32_t& size) -> engine::Bytes {
    asked.push_back(path);
    if (!path) return nullptr;
    if (*path == "found.lua") {
      size = 42;
      return nullptr;
    }
    size = int32_t(packed->size());
    return packed;
  };

  int32_t size = 5;
  EXPECT_EQ(read("nowhere", size), nullptr);
  EXPECT_EQ(size, 5);  // a hook that leaves size alone keeps the caller's value
  EXPECT_EQ(read("found", size), nullptr);
  EXPECT_EQ(size, 42);
  auto bytes = read("/abs/p", size);
  ASSERT_TRUE(bytes);
  // Bytes from a hook are unpacked like those from disk, and size changes from the packed length
  // to 2.
  EXPECT_EQ(text(bytes, size), "ok");
  EXPECT_EQ(asked, (std::vector<std::optional<std::string>>{std::nullopt, "found.lua", "/abs/p.lua"}));

  loader->ReadFileProxy = [](const std::optional<std::string>&, int32_t&) -> engine::Bytes {
    throw engine::HostError("hook failed");
  };
  EXPECT_THROW(read("found", size), engine::HostError);
}

TEST_F(LuaFileUtilsTest, NameHookRewritesTheRequest) {
  writeFile(dir / "b.lua", "bee");
  loader->AddSearchPath("?.lua", false);
  // Runs before the lookup: "a" becomes "b" and b.lua is read, though no a.lua exists.
  loader->LuaFileRaw = [](const std::string& name) { return name == "a" ? std::string("b") : name; };
  int32_t size = 0;
  auto bytes = read("a", size);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(text(bytes, size), "bee");
}

TEST_F(LuaFileUtilsTest, DiskReadFailuresGoToTheCaller) {
  // Larger than a 32-bit size: refused before any buffer is made for it.
  {
    const int fd = ::open((dir / "huge.lua").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // Sets the length to 2147483648, one more than a signed 32-bit size can hold, without writing
    // any data.
    ASSERT_EQ(::ftruncate(fd, off_t(1) << 31), 0);
    ::close(fd);
  }
  loader->AddSearchPath("?.lua", false);
  int32_t size = 3;
  EXPECT_THROW(read("huge", size), engine::HostError);
  // A refused read leaves the caller's size as it was, and the buffer that SetUp cleared is still
  // unmade.
  EXPECT_EQ(size, 3);
  EXPECT_EQ(LuaFileUtils::buffer, nullptr);

  // Kernel attribute files claim a page but hold a few bytes: a short read.
  const fs::path attribute = "/sys/devices/system/cpu/online";
  if (!fs::exists(attribute) || fs::file_size(attribute) < 64) GTEST_SKIP() << "no short-reading file here";
  loader->AddSearchPath("/sys/devices/system/cpu/?", true);
  try {
    read("online", size);
    ADD_FAILURE() << "short read not reported";
  } catch (const engine::HostError& e) {
    EXPECT_NE(std::string(e.what()).find("/sys/devices/system/cpu/online"), std::string::npos) << e.what();
  }
}

// With beZip set, the folder part of a name picks the bundle and the last part picks the asset:
// "UI/Panel/login" is lowered to the bundle lua_ui_panel and the asset login.lua.bytes. Names
// without a folder, and "/x" with its slash kept, go to the bundle "lua". The main.lua on disk
// holds other text, which shows that the search list is not used here.
TEST_F(LuaFileUtilsTest, BundleMode) {
  auto root = std::make_shared<engine::MemoryBundle>();
  auto panel = std::make_shared<engine::MemoryBundle>();
  root->addTextAsset("main.lua.bytes", "main");
  root->addTextAsset("/x.lua.bytes", "slash");
  // The length is given because the text contains zero bytes, which would otherwise end the string
  // early: 5 marker bytes and 7 letters make 12.
  root->addTextAsset("packed.lua.bytes", std::string("\x5D\x00\x00\x80\x00garbage", 12));
  panel->addTextAsset("login.lua.bytes", "login");
  loader->AddSearchBundle("lua", root);
  loader->AddSearchBundle("lua_ui_panel", panel);
  writeFile(dir / "main.lua", "disk");
  loader->AddSearchPath("?.lua", false);
  loader->beZip = true;

  struct Case {
    std::string name;
    std::optional<std::string> content;
  } cases[] = {
      {"UI/Panel/login", "login"},
      {"ui/panel/login.lua", "login"},
      {"main", "main"},
      {"/x", "slash"},
      {"packed", std::string("\x5D\x00\x00\x80\x00garbage", 12)},  // returned as stored
      {"UI/Panel/logout", std::nullopt},
      {"Other/main", std::nullopt},
  };
  for (const Case& c : cases) {
    // Unlike a read hook's miss, a bundle miss must overwrite this with 0. "Other/main" misses
    // because its folder has no bundle; it does not fall back to the main script in "lua".
    int32_t size = 77;
    auto bytes = read(c.name, size);
    if (!c.content) {
      EXPECT_EQ(bytes, nullptr) << c.name;
      EXPECT_EQ(size, 0) << c.name;
      continue;
    }
    ASSERT_TRUE(bytes) << c.name;
    EXPECT_EQ(text(bytes, size), *c.content) << c.name;
    EXPECT_EQ(size_t(size), bytes->size()) << c.name;
  }

  // A copy: the script's bytes outlive the bundle's asset.
  int32_t size = 0;
  auto bytes = read("main", size);
  EXPECT_NE(bytes, root->loadTextAsset("main.lua.bytes"));
}

TEST_F(LuaFileUtilsTest, FindFileErrorText) {
  struct Case {
    std::vector<std::string> patterns;
    bool bundles;
    std::string name;
    std::string error;
  } cases[] = {
      {{}, false, "a", ""},
      {{"src/?.lua", "/d/?/?"}, false, "m/n.lua",
       "\n\tno file 'src/m/n.lua'\n\tno file '/d/m/n/m/n'\n\tno file 'src/m/n/init.lua'"},
      {{"?.lua"}, false, "/abs/x", "/abs/x"},
      {{}, true, "UI/Panel/login.lua", "\n\tno file 'login.lua' in lua_UI_Panel.quarn3d"},
      {{"?"}, true, "main", "\n\tno file 'main'\n\tno file 'main.lua' in lua.quarn3d"},
      {{}, true, "/x", "/x"},
  };
  for (const Case& c : cases) {
    loader->searchPaths = c.patterns;
    loader->beZip = c.bundles;
    EXPECT_EQ(loader->FindFileError(c.name), c.error) << c.name;
  }
}

TEST_F(LuaFileUtilsTest, SharedBufferGrowsButNeverShrinks) {
  auto first = LuaFileUtils::getBuffer(100);
  EXPECT_EQ(first->size(), 4194304u);
  // A request for exactly the current capacity still fits, so the same buffer is returned.
  EXPECT_EQ(LuaFileUtils::getBuffer(4194304), first);
  auto bigger = LuaFileUtils::getBuffer(5 * 1024 * 1024);
  // Holding first keeps the old array alive, so the new one cannot land at the same address and
  // spoil this comparison.
  EXPECT_NE(bigger, first);
  EXPECT_EQ(bigger->size(), 5u * 1024 * 1024);
  EXPECT_EQ(LuaFileUtils::getBuffer(100), bigger);
  EXPECT_THROW(LuaFileUtils::getBuffer(-1), engine::HostError);

  // Without this reset the 5 MiB buffer would serve both requests and the new minimum would not
  // show. A fresh buffer takes the larger of request and minimum: 10 gives 1000, and 2000 gives
  // 2000.
  LuaFileUtils::buffer.reset();
  LuaFileUtils::MAX_BUFF_SIZE = 1000;
  EXPECT_EQ(LuaFileUtils::getBuffer(10)->size(), 1000u);
  EXPECT_EQ(LuaFileUtils::getBuffer(2000)->size(), 2000u);
}

}  // namespace
