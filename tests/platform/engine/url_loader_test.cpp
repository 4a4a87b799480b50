/*
 * Files and zip packages are written to a temporary directory, then loaded by URL or path through
 * the engine's loader while the test drives the frames. A load is requested first and completes
 * when a later frame polls it, so most tests go through a helper that runs frames until it is
 * done. Results are read from the load itself: an empty error means success, and failure leaves an
 * error text with empty bytes. Packages come from the zip tool, and some are then altered byte by
 * byte to provoke particular refusals.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/UrlLoader.h"
#include "support/TestSupport.h"

using namespace engine;
using namespace testing_support;

namespace {

// Gives each test its own engine and temporary directory, with helpers to build packages and to
// run a load to its end.
class UrlLoaderTest : public ::testing::Test {
 protected:
  // Runs frames until the load is done; returns how many it took.
  int finish(const std::shared_ptr<UrlLoad>& load) {
    int frames = 0;
    // The limit of ten frames keeps a load that does not finish from hanging the test, so callers
    // that care check isDone afterwards.
    while (!load->isDone() && frames < 10) {
      engine.runFrame();
      ++frames;
    }
    return frames;
  }
  std::shared_ptr<UrlLoad> loadNow(const std::string& url) {
    auto load = engine.urlLoader().load(url);
    finish(load);
    return load;
  }
  // A package made by the zip tool from files below dir/pkg; -0 stores entries uncompressed.
  std::string makePackage(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files,
                          bool stored = false) {
    std::string src = (dir / ("src-" + name)).string();
    // Files from an earlier call with the same package name stay in the source directory unless
    // they are overwritten, and would be packed again.
    for (auto& [entry, content] : files) writeFile(src + "/" + entry, content);
    std::string zipPath = (dir / name).string();
    // Changing into the source directory makes the entry names relative, such as assets/cfg. The
    // old archive is removed first because zip would otherwise update it and keep its former
    // entries.
    std::string cmd = "cd " + shellQuote(src) + " && rm -f " + shellQuote(zipPath) + " && zip -q -X " +
                      (stored ? "-0 " : "") + "-r " + shellQuote(zipPath) + " .";
    EXPECT_EQ(run(cmd), 0);
    return zipPath;
  }

  // Declared before the engine, so it is destroyed after it and the files outlast any load the
  // engine still holds.
  TempDir dir;
  Engine engine{{}};
};

// Patches a 32-bit little-endian field of the central directory record of an entry.
void patchCentralRecord(const std::string& zipPath, const std::string& entry, size_t offset, uint32_t value) {
  std::string bytes = readFile(zipPath);
  const std::string signature("PK\x01\x02", 4);
  for (size_t record = bytes.find(signature); record != std::string::npos; record = bytes.find(signature, record + 1)) {
    // In a central directory record the name's length is a 16-bit little-endian number at offset
    // 28, and the name itself starts at offset 46.
    size_t nameLength = static_cast<uint8_t>(bytes[record + 28]) | static_cast<uint8_t>(bytes[record + 29]) << 8;
    // Records of other entries, such as the directory assets/, are passed over, and the search
    // resumes one byte further on.
    if (bytes.compare(record + 46, nameLength, entry) != 0) continue;
    // The lowest byte goes first: 0xC0000000 is written as 00 00 00 C0.
    for (int i = 0; i < 4; ++i) bytes[record + offset + i] = static_cast<char>((value >> (8 * i)) & 0xff);
    writeFile(zipPath, bytes);
    return;
  }
  FAIL() << "no central record for " << entry;
}

}  // namespace

TEST_F(UrlLoaderTest, ReadsFilesByUrlAndPath) {
  std::string path = (dir / "data" / "cfg").string();
  // The length is given because the content holds a zero byte, at which a string built from the
  // bare literal would end after "v1".
  writeFile(path, std::string("v1\0\xff", 4));
  for (const std::string& url : {"file://" + path, path}) {
    auto load = loadNow(url);
    ASSERT_TRUE(load->isDone()) << url;
    EXPECT_EQ(load->error(), "") << url;
    EXPECT_EQ(std::string(load->bytes()->begin(), load->bytes()->end()), std::string("v1\0\xff", 4)) << url;
  }
}

TEST_F(UrlLoaderTest, CompletesOnlyOnALaterFrame) {
  std::string path = (dir / "a.txt").string();
  writeFile(path, "abc");
  auto before = engine.urlLoader().load(path);  // before the first frame
  EXPECT_FALSE(before->isDone());
  engine.runFrame();
  EXPECT_TRUE(before->isDone());

  auto during = engine.urlLoader().load(path);  // after frame 1 has polled
  // The frame number is the one already polled, so the new load has to stay pending. Without that
  // rule a load could complete in the frame that requested it.
  engine.urlLoader().poll(engine.time().frameCount());  // a second poll in the same frame changes nothing
  EXPECT_FALSE(during->isDone());
  // One further frame is enough, and exactly one is needed.
  EXPECT_EQ(finish(during), 1);
  EXPECT_EQ(during->text(), "abc");
}

namespace {
// Starts a load in its start routine and waits for it in a task, noting the frames.
class Waiter : public Component {
 public:
  explicit Waiter(std::string url) : url_(std::move(url)) {}
  void start() override { startTask(run()); }
  Task run() {
    startedAt = engine().time().frameCount();
    auto load = engine().urlLoader().load(url_);
    // The task is suspended here until the load is done, so doneAt keeps its -1 until then and the
    // test can use it as the finished flag.
    co_await *load;
    doneAt = engine().time().frameCount();
    text = load->text();
  }
  int64_t startedAt = -1, doneAt = -1;
  std::string text;

 private:
  std::string url_;
};
}  // namespace

TEST_F(UrlLoaderTest, TaskWaitsForTheLoad) {
  std::string pkg = makePackage("game.apk", {{"assets/cfg", "1.0.3"}});
  auto& waiter = engine.createObject("Boot").addComponent<Waiter>("jar:file://" + pkg + "!/assets/cfg");
  ASSERT_TRUE(runFramesUntil(engine, [&] { return waiter.doneAt >= 0; }, 10, 0));
  EXPECT_EQ(waiter.text, "1.0.3");
  // Strictly greater: the task may not resume in the frame in which it asked for the load.
  EXPECT_GT(waiter.doneAt, waiter.startedAt);
}

TEST_F(UrlLoaderTest, ReadsPackageEntries) {
  std::string big(200000, 'x');
  // Every seventh byte gets a varying letter (a at 0, h at 7, o at 14), so that lost or misplaced
  // blocks show up in the comparison, while the long content still compresses.
  for (size_t i = 0; i < big.size(); i += 7) big[i] = static_cast<char>('a' + i % 26);
  // Both ways of keeping an entry, compressed and as plain bytes, must give the same results.
  for (bool stored : {false, true}) {
    std::string pkg = makePackage(stored ? "stored.apk" : "deflated.apk",
                                  {{"assets/cfg", "7\n"}, {"assets/lua.zip", big}, {"assets/empty", ""}}, stored);
    std::string prefix = "jar:file://" + pkg + "!/";
    EXPECT_EQ(loadNow(prefix + "assets/cfg")->text(), "7\n");
    EXPECT_EQ(loadNow(prefix + "assets/lua.zip")->text(), big);
    auto empty = loadNow(prefix + "assets/empty");
    // An empty entry is a success. Its bytes look like those of a failed load, so the error text
    // is what tells the two apart.
    EXPECT_EQ(empty->error(), "");
    EXPECT_TRUE(empty->bytes()->empty());
  }
}

TEST_F(UrlLoaderTest, SeesAPackageRewrittenOnDisk) {
  std::string pkg = makePackage("game.apk", {{"assets/cfg", "old"}});
  EXPECT_EQ(loadNow("jar:file://" + pkg + "!/assets/cfg")->text(), "old");
  // The package is replaced under the same path, so a loader that went on using what it had read
  // from the first archive would still answer "old".
  makePackage("game.apk", {{"assets/cfg", "a newer marker"}});
  EXPECT_EQ(loadNow("jar:file://" + pkg + "!/assets/cfg")->text(), "a newer marker");
}

TEST_F(UrlLoaderTest, FailuresGiveEmptyBytesAndAClearError) {
  std::string missing = (dir / "missing.png").string();
  std::string pkg = makePackage("game.apk", {{"assets/cfg", "1"}});
  std::string notZip = (dir / "plain.txt").string();
  writeFile(notZip, "not a zip");
  struct Case {
    std::string url;
    std::string error;
  };
  std::vector<Case> cases = {
      {"file://" + missing, "Couldn't open file " + missing + ": No such file or directory"},
      {missing, "Couldn't open file " + missing + ": No such file or directory"},
      {"file://" + dir.str(), "Couldn't open file " + dir.str() + ": Is a directory"},
      {"file://relative/path", "Couldn't load file://relative/path: not an absolute file path"},
      {"jar:file://" + pkg + "!/assets/bg.png", "Couldn't find entry assets/bg.png in package " + pkg},
      {"jar:file://" + missing + "!/assets/cfg", "Couldn't open package " + missing + ": No such file or directory"},
      {"jar:file://" + notZip + "!/assets/cfg", "Couldn't open package " + notZip + ": Not a zip archive"},
      {"jar:file://" + pkg, "Couldn't load jar:file://" + pkg + ": no package entry after \"!/\""},
      {"jar:file://" + pkg + "!/", "Couldn't load jar:file://" + pkg + "!/: no package entry after \"!/\""},
      {"http://localhost/bg.png", "unsupported URL scheme"},
      {"ftp://x/y", "unsupported URL scheme"},
  };
  for (auto& c : cases) {
    auto load = loadNow(c.url);
    ASSERT_TRUE(load->isDone()) << c.url;
    EXPECT_EQ(load->error(), c.error) << c.url;
    // A failed load still has a byte buffer, so callers can read its size without a null check.
    ASSERT_NE(load->bytes(), nullptr) << c.url;
    EXPECT_TRUE(load->bytes()->empty()) << c.url;
    EXPECT_EQ(load->text(), "") << c.url;
  }
}

TEST_F(UrlLoaderTest, RefusesDamagedAndOversizedEntries) {
  std::string content(1000, 'q');
  // Stored, so that a byte of the entry's data can be changed in place.
  std::string damaged = makePackage("damaged.apk", {{"assets/cfg", content}}, true);
  std::string bytes = readFile(damaged);
  // One byte of the data changes while the checksum and the sizes recorded in the archive stay, so
  // the checksum is what exposes the damage.
  bytes[bytes.find(content) + 10] = 'Q';
  writeFile(damaged, bytes);
  auto load = loadNow("jar:file://" + damaged + "!/assets/cfg");
  EXPECT_EQ(load->error(), "Couldn't read entry assets/cfg of package " + damaged + ": CRC error");
  EXPECT_TRUE(load->bytes()->empty());

  // The central directory claims 3 GiB: refused before anything is allocated.
  std::string huge = makePackage("huge.apk", {{"assets/cfg", content}});
  // Offset 24 holds the uncompressed size. 0xC0000000 is 3 * 2^30 = 3221225472, above the limit of
  // 2 GiB.
  patchCentralRecord(huge, "assets/cfg", 24, 0xC0000000u);
  load = loadNow("jar:file://" + huge + "!/assets/cfg");
  EXPECT_EQ(load->error(), "The entry assets/cfg of package " + huge +
                               " is too large: 3221225472 bytes (the limit is 2 GiB)");
  EXPECT_TRUE(load->bytes()->empty());

  // A stated size below the real one must not pass as the whole entry.
  std::string shortened = makePackage("short.apk", {{"assets/cfg", content}});
  // The directory now states 10 bytes for an entry that unpacks to 1000.
  patchCentralRecord(shortened, "assets/cfg", 24, 10);
  load = loadNow("jar:file://" + shortened + "!/assets/cfg");
  EXPECT_EQ(load->error(), "Couldn't read entry assets/cfg of package " + shortened +
                               ": the entry is longer than its stated size");
  EXPECT_TRUE(load->bytes()->empty());
}

TEST_F(UrlLoaderTest, TextDropsALeadingByteOrderMarkOnly) {
  struct Case {
    std::string content, text;
  };
  // The mark is the three bytes EF BB BF. One is removed at the start, so a second one stays, as
  // do a mark at the end and an incomplete one. The first literal is split because the hex escape
  // would otherwise take in the digit 1 after it.
  std::vector<Case> cases = {
      {"\xEF\xBB\xBF" "1.0\n", "1.0\n"},
      {"1.0\xEF\xBB\xBF", "1.0\xEF\xBB\xBF"},
      {"\xEF\xBB\xBF\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},
      {"\xEF\xBB", "\xEF\xBB"},
      {"\xE4\xB8\xAD\xE6\x96\x87", "\xE4\xB8\xAD\xE6\x96\x87"},
  };
  for (auto& c : cases) {
    std::string path = (dir / "t").string();
    writeFile(path, c.content);
    auto load = loadNow(path);
    EXPECT_EQ(load->text(), c.text);
    EXPECT_EQ(load->bytes()->size(), c.content.size());  // the bytes keep the mark
  }
}

TEST_F(UrlLoaderTest, ReleaseDropsTheBytes) {
  std::string path = (dir / "t").string();
  writeFile(path, "payload");
  auto load = loadNow(path);
  auto held = load->bytes();
  // The load must let go of its buffer and not clear it in place, since the pointer taken above
  // still refers to the old bytes.
  load->release();
  ASSERT_NE(load->bytes(), nullptr);
  EXPECT_TRUE(load->bytes()->empty());
  EXPECT_EQ(load->text(), "");
  EXPECT_EQ(std::string(held->begin(), held->end()), "payload");  // a holder keeps its copy
}
