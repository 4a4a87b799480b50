/*
 * Tests unpacking zip archives through the two tasks, unzip (from a URL) and unzipFile (from a
 * path), and through SaveZip, which works on bytes without an engine. UnpackRun starts a task on a
 * component, runs engine frames until it has ended, and records the completion and the progress
 * reports with their frame numbers, from which the tests read where a task waited. Archives come
 * from Info-ZIP, or from libzip where the entry names are unusual. The remaining tests cover
 * directories, passwords, names that point outside the target, and damaged files.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <utility>
#include <vector>

#include "archive/LZMA.h"
#include "archive/LzmaTestData.h"
#include "archive/ZipReader.h"
#include "platform/engine/Engine.h"
#include "support/TestSupport.h"

namespace {

using namespace archive_test;
namespace fs = std::filesystem;
using testing_support::shellQuote;
using testing_support::TempDir;

// An archive written by libzip, for names that Info-ZIP would not store (backslashes, "..", "").
void writeZip(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  int err = 0;
  // ZIP_TRUNCATE empties an existing archive, so a test may write the same path again in a loop.
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(za, nullptr);
  for (auto& [name, content] : entries) {
    // The last argument 0 leaves the content in the caller's hands: libzip reads it only in
    // zip_close, so entries must stay alive until then.
    zip_source_t* src = zip_source_buffer(za, content.data(), content.size(), 0);
    ASSERT_GE(zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_RAW), 0) << name << ": " << zip_strerror(za);
  }
  ASSERT_EQ(zip_close(za), 0);
}

// Info-ZIP's zip, run inside dir on the given names.
void infoZip(const fs::path& dir, const std::string& args) {
  ASSERT_EQ(testing_support::run("cd " + shellQuote(dir.string()) + " && zip -q -X " + args), 0) << args;
}

// One progress call; frame is the engine's frame count at that moment, so two reports with the
// same frame had no wait between them.
struct Report {
  std::string name;
  int current, total;
  int64_t frame;
};

// Has no behaviour of its own; it is there because a task is started on a component.
class Host : public engine::Component {};

// One unpacking task driven by a real engine until it has ended.
class UnpackRun {
 public:
  explicit UnpackRun(const TempDir& dir) : engine_({dir.str(), (dir / "data").string()}) {}

  // make receives the completion and progress callbacks and returns the task to start. Both
  // callbacks write into this object, so it must live as long as the task does.
  template <class Make>
  void run(Make make) {
    auto& host = engine_.createObject("host").addComponent<Host>();
    // Taken before the task starts, so that a test can show that the first report came in a later
    // frame.
    startFrame_ = engine_.time().frameCount();
    host.startTask(make(
        [this](bool ok, const std::string& error) {
          ++completions;
          success = ok;
          this->error = error;
        },
        [this](const std::string& name, int current, int total) {
          reports.push_back({name, current, total, engine_.time().frameCount()});
        }));
    // A failed ASSERT here leaves only run(), not the test that called it, which is why the tests
    // check completions afterwards.
    ASSERT_TRUE(testing_support::runFramesUntil(engine_, [&] { return engine_.runningTasks() == 0; }, 1000, 0));
  }
  int64_t startFrame() const { return startFrame_; }

  int completions = 0;
  bool success = false;
  std::string error;
  std::vector<Report> reports;

 private:
  engine::Engine engine_;
  int64_t startFrame_ = 0;
};

auto unzipFileTask(const fs::path& zip, const fs::path& saveDir, std::string password = "") {
  // Captures copies of the paths and the password, because the task is made only later, inside
  // run().
  return [=](LZMA::Completion done, LZMA::Progress progress) {
    return LZMA::unzipFile(zip.string(), saveDir.string(), password, done, progress);
  };
}

auto unzipTask(const fs::path& zip, const fs::path& saveDir, std::string password = "") {
  return [=](LZMA::Completion done, LZMA::Progress progress) {
    return LZMA::unzip("file://" + zip.string(), saveDir.string(), password, done, progress);
  };
}

// 120 tiny files e001.txt .. e120.txt, in name order.
class UnzipOf120 : public ::testing::Test {
 protected:
  // The archive is built once for the whole suite, and the tests only read it.
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    for (int i = 1; i <= 120; ++i) {
      char name[16];
      // With leading zeros the order of the names is the order of the numbers. The shell expands
      // e*.txt in that order, so entry 77 of the archive is e077.txt with the content 77.
      std::snprintf(name, sizeof name, "e%03d.txt", i);
      testing_support::writeFile(*dir_ / "src" / name, std::to_string(i));
    }
    infoZip(*dir_ / "src", "../a.zip e*.txt");
  }
  // Deleting the folder here, and not in a static destructor, removes it while the test program is
  // still fully up.
  static void TearDownTestSuite() { delete dir_; }
  static fs::path zip() { return *dir_ / "a.zip"; }
  static TempDir* dir_;
};
TempDir* UnzipOf120::dir_ = nullptr;

TEST_F(UnzipOf120, UnzipWaitsEveryFiftyEntriesAndReportsThere) {
  TempDir out;
  LogCapture log;
  UnpackRun run(out);
  run.run(unzipTask(zip(), out / "save"));
  ASSERT_EQ(run.completions, 1);
  EXPECT_TRUE(run.success) << run.error;
  EXPECT_TRUE(log.contains("zip totalNum:120"));
  ASSERT_EQ(run.reports.size(), 3u);
  // unzip reports only the first entry after each wait: 120 entries in groups of 50 start at 1, 51
  // and 101.
  const int firsts[] = {1, 51, 101};
  for (size_t i = 0; i < 3; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "e%03d.txt", firsts[i]);
    EXPECT_EQ(run.reports[i].name, name);
    EXPECT_EQ(run.reports[i].current, firsts[i]);
    EXPECT_EQ(run.reports[i].total, 120);
    if (i > 0) {
      EXPECT_EQ(run.reports[i].frame, run.reports[i - 1].frame + 1) << "one frame per 50 entries";
    }
  }
  // The first report also comes after a wait, not in the frame in which the task was started.
  EXPECT_GT(run.reports[0].frame, run.startFrame());
  EXPECT_EQ(testing_support::readFile(out / "save" / "e120.txt"), "120");
}

TEST_F(UnzipOf120, UnzipFileWaitsEveryTwentyFiveEntriesAndReportsEveryFile) {
  TempDir out;
  UnpackRun run(out);
  run.run(unzipFileTask(zip(), out / "save"));
  ASSERT_EQ(run.completions, 1);
  EXPECT_TRUE(run.success) << run.error;
  ASSERT_EQ(run.reports.size(), 120u);
  std::set<int> newFrames;
  for (size_t i = 0; i < run.reports.size(); ++i) {
    EXPECT_EQ(run.reports[i].current, static_cast<int>(i + 1));
    EXPECT_EQ(run.reports[i].total, 120);
    // Collects the entries that opened a new frame. Groups of 25 give 26, 51, 76 and 101; entry 1
    // has no predecessor to compare with and is checked separately below.
    if (i > 0 && run.reports[i].frame != run.reports[i - 1].frame) newFrames.insert(static_cast<int>(i + 1));
  }
  EXPECT_EQ(newFrames, (std::set<int>{26, 51, 76, 101}));
  EXPECT_GT(run.reports[0].frame, run.startFrame()) << "the wait comes before the first entry";
  EXPECT_EQ(testing_support::readFile(out / "save" / "e077.txt"), "77");
}

// An archive inside the package is read in place when the package stores it as it stands, and loaded
// whole when the package compressed it; both unpack alike.
TEST_F(UnzipOf120, UnzipReadsAnArchiveStoredInThePackageInPlace) {
  TempDir pkg;
  fs::create_directories(pkg / "assets");
  fs::copy_file(zip(), pkg / "assets" / "a.zip");
  // -0 stores the archive unchanged, while -9 on the next line compresses it, so only the first
  // package can be read in place.
  infoZip(pkg.path(), "-0 stored.apk assets/a.zip");
  infoZip(pkg.path(), "-9 deflated.apk assets/a.zip");
  EXPECT_TRUE(ZipReader::fromPackageEntry((pkg / "stored.apk").string(), "assets/a.zip", ""));
  // A compressed entry and a missing one both give no reader here.
  EXPECT_FALSE(ZipReader::fromPackageEntry((pkg / "deflated.apk").string(), "assets/a.zip", ""));
  EXPECT_FALSE(ZipReader::fromPackageEntry((pkg / "stored.apk").string(), "assets/none.zip", ""));
  for (const char* package : {"stored.apk", "deflated.apk"}) {
    TempDir out;
    UnpackRun run(out);
    // Capturing by reference is enough, as run() returns only after its frames have been run and
    // both folders outlive it.
    run.run([&](LZMA::Completion done, LZMA::Progress progress) {
      // The URL names the package file, then after the "!" the entry inside it.
      return LZMA::unzip("jar:file://" + (pkg / package).string() + "!/assets/a.zip", (out / "save").string(), "",
                         done, progress);
    });
    ASSERT_EQ(run.completions, 1) << package;
    EXPECT_TRUE(run.success) << package << ": " << run.error;
    EXPECT_EQ(run.reports.size(), 3u) << package;
    EXPECT_EQ(testing_support::readFile(out / "save" / "e120.txt"), "120") << package;
  }
}

TEST_F(UnzipOf120, SaveZipUnpacksAtOnce) {
  TempDir out;
  std::string bytes = testing_support::readFile(zip());
  // No engine and no frames are needed: the files are there when the call returns.
  EXPECT_TRUE(LZMA::SaveZip((out / "save").string(), engine::ByteBuffer(bytes.begin(), bytes.end()), ""));
  EXPECT_EQ(testing_support::readFile(out / "save" / "e001.txt"), "1");
  EXPECT_EQ(testing_support::readFile(out / "save" / "e120.txt"), "120");
}

TEST(Unzip, CountsEveryEntryAndTurnsBackslashesIntoSlashes) {
  TempDir dir;
  // Two directories, one of them recognised only once its backslash is turned into a slash, one
  // entry without a name, and two files. All five count towards the total.
  writeZip(dir / "b.zip", {{"empty/", ""}, {"dir\\sub\\x.txt", "x"}, {"back\\", ""}, {"", "nameless"}, {"y.txt", "y"}});
  struct Case {
    const char* task;
    bool directoriesCreated;
  } cases[] = {{"unzip", false}, {"unzipFile", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.task);
    TempDir out;
    LogCapture log;
    UnpackRun run(out);
    std::string task = c.task;
    if (task == "unzip") run.run(unzipTask(dir / "b.zip", out / "save"));
    else run.run(unzipFileTask(dir / "b.zip", out / "save"));
    ASSERT_EQ(run.completions, 1);
    EXPECT_TRUE(run.success) << run.error;
    EXPECT_TRUE(log.contains("zip totalNum:5"));
    EXPECT_EQ(testing_support::readFile(out / "save" / "dir" / "sub" / "x.txt"), "x");
    // unzip makes only the directories that its files need, so the empty ones are missing;
    // unzipFile makes them too.
    EXPECT_EQ(fs::is_directory(out / "save" / "empty"), c.directoriesCreated);
    EXPECT_EQ(fs::is_directory(out / "save" / "back"), c.directoriesCreated);
    if (task == "unzip") {
      EXPECT_TRUE(run.reports.empty()) << "the entry that opened the frame is a directory";
    } else {
      // Only files are reported, and current counts files while total counts entries: y.txt is the
      // second file, so it is reported as 2 of 5.
      ASSERT_EQ(run.reports.size(), 2u);
      EXPECT_EQ(run.reports.back().name, "y.txt");
      EXPECT_EQ(run.reports.back().current, 2);
      EXPECT_EQ(run.reports.back().total, 5);
    }
  }
}

TEST(Unzip, PasswordArchives) {
  TempDir dir;
  testing_support::writeFile(dir / "src" / "secret.txt", "hidden content");
  // -P encrypts the entry with the given password.
  infoZip(dir / "src", "-P secret ../p.zip secret.txt");
  struct Case {
    const char* password;
    bool success;
  } cases[] = {{"secret", true}, {"wrong", false}, {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.password);
    TempDir out;
    UnpackRun run(out);
    run.run(unzipFileTask(dir / "p.zip", out / "save", c.password));
    ASSERT_EQ(run.completions, 1);
    EXPECT_EQ(run.success, c.success);
    if (c.success) {
      EXPECT_EQ(testing_support::readFile(out / "save" / "secret.txt"), "hidden content");
    } else {
      // The error must name the entry as well as the cause; "assword" matches with a capital or a
      // small p.
      EXPECT_NE(run.error.find("secret.txt"), std::string::npos) << run.error;
      EXPECT_NE(run.error.find("assword"), std::string::npos) << run.error;
    }
  }
  std::string bytes = testing_support::readFile(dir / "p.zip");
  TempDir out;
  // SaveZip tells a wrong password only by its result, having no completion to pass an error to.
  EXPECT_TRUE(LZMA::SaveZip((out / "s").string(), engine::ByteBuffer(bytes.begin(), bytes.end()), "secret"));
  EXPECT_FALSE(LZMA::SaveZip((out / "w").string(), engine::ByteBuffer(bytes.begin(), bytes.end()), "wrong"));
}

TEST(Unzip, EntriesNeverLeaveTheTargetDirectory) {
  TempDir dir;
  const std::string absolute = (dir / "abs-evil.txt").string();
  // "a/../../evil.txt" goes one level down and two up, ending next to the target folder. The
  // backslash forms climb out only after their conversion to slashes, so the check has to see the
  // converted name.
  const char* climbing[] = {"../evil.txt", "a/../../evil.txt", "..\\evil.txt", "a\\..\\..\\evil.txt"};
  std::vector<std::string> bad(std::begin(climbing), std::end(climbing));
  // An absolute path would ignore the target folder altogether.
  bad.push_back(absolute);
  for (const auto& name : bad) {
    SCOPED_TRACE(name);
    // The bad entry stands between two good ones to show where unpacking stops: ok.txt has been
    // written and stays, later.txt is never reached.
    writeZip(dir / "x.zip", {{"ok.txt", "ok"}, {name, "evil"}, {"later.txt", "later"}});
    TempDir out;
    UnpackRun run(out);
    run.run(unzipFileTask(dir / "x.zip", out / "save"));
    ASSERT_EQ(run.completions, 1);
    EXPECT_FALSE(run.success);
    // The error quotes the name as the archive has it, with its backslashes.
    EXPECT_NE(run.error.find(name), std::string::npos) << run.error;
    EXPECT_TRUE(fs::exists(out / "save" / "ok.txt"));
    EXPECT_FALSE(fs::exists(out / "save" / "later.txt"));
    // save lies directly in out, so this is where the climbing names would land.
    EXPECT_FALSE(fs::exists(out / "evil.txt"));
    EXPECT_FALSE(fs::exists(absolute));

    std::string bytes = testing_support::readFile(dir / "x.zip");
    // The synchronous way must refuse the same archive; its target is also directly in out, so the
    // same place is checked again.
    EXPECT_FALSE(LZMA::SaveZip((out / "sync").string(), engine::ByteBuffer(bytes.begin(), bytes.end()), ""));
    EXPECT_FALSE(fs::exists(out / "evil.txt"));
  }
  // ".." that stays inside is an ordinary path.
  writeZip(dir / "in.zip", {{"a/../inside.txt", "in"}});
  TempDir out;
  UnpackRun run(out);
  run.run(unzipFileTask(dir / "in.zip", out / "save"));
  EXPECT_TRUE(run.success) << run.error;
  EXPECT_EQ(testing_support::readFile(out / "save" / "inside.txt"), "in");
}

TEST(Unzip, DamagedArchives) {
  TempDir dir;
  engine::ByteBuffer text = luaText(300000);
  testing_support::writeFile(dir / "src" / "big.lua", std::string(text.begin(), text.end()));
  infoZip(dir / "src", "../good.zip big.lua");
  std::string good = testing_support::readFile(dir / "good.zip");
  std::string damagedData = good;
  // Overwrites 100 bytes of the compressed data. The zip directory at the end of the file stays
  // whole, so the archive still opens and the failure comes only when the entry is unpacked.
  for (size_t i = 2000; i < 2100; ++i) damagedData[i] = '\x55';
  testing_support::writeFile(dir / "damaged.zip", damagedData);
  // The first half lacks the zip directory, which stands at the end, so this archive cannot even
  // be opened.
  testing_support::writeFile(dir / "cut.zip", good.substr(0, good.size() / 2));
  testing_support::writeFile(dir / "garbage.zip", "this is not a zip archive at all");

  {
    SCOPED_TRACE("damaged entry data: the entry step fails");
    TempDir out;
    LogCapture log;
    UnpackRun run(out);
    run.run(unzipFileTask(dir / "damaged.zip", out / "save"));
    ASSERT_EQ(run.completions, 1);
    EXPECT_FALSE(run.success);
    EXPECT_NE(run.error.find("big.lua"), std::string::npos) << run.error;
    // The text handed to the completion must also be in the log.
    EXPECT_TRUE(log.contains(run.error));
  }
  for (const char* name : {"cut.zip", "garbage.zip"}) {
    SCOPED_TRACE(std::string(name) + ": the task fails through its completion, the error logged");
    TempDir out;
    LogCapture log;
    UnpackRun run(out);
    run.run(unzipFileTask(dir / name, out / "save"));
    ASSERT_EQ(run.completions, 1);
    EXPECT_FALSE(run.success);
    EXPECT_NE(run.error.find("cannot open zip archive"), std::string::npos) << run.error;
    EXPECT_TRUE(log.contains(run.error));
    // The same file through its URL is opened from memory, hence the other error text.
    UnpackRun fromUrl(out);
    fromUrl.run(unzipTask(dir / name, out / "save"));
    ASSERT_EQ(fromUrl.completions, 1);
    EXPECT_FALSE(fromUrl.success);
    EXPECT_NE(fromUrl.error.find("cannot open the zip archive in memory"), std::string::npos) << fromUrl.error;
    std::string bytes = testing_support::readFile(dir / name);
    EXPECT_FALSE(LZMA::SaveZip((out / "sync").string(), engine::ByteBuffer(bytes.begin(), bytes.end()), ""));
  }
}

}  // namespace
