// WebDownload against real servers on loopback: nginx for what a static file server answers, our
// peer for failures, other encodings, ignored ranges, broken and slow bodies.
#include "net/WebDownload.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "net/webdownload_peers.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/script/ScriptTest.h"
#include "support/TestSupport.h"

namespace {
namespace fs = std::filesystem;
using download_peers::pattern;
using testing_support::openFds;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

// Filled by the two callbacks of one download. A failure sets error and a size of -1; a success
// leaves error empty and gives the size of the whole file, including bytes that were there before
// a resume.
struct Result {
  bool done = false;
  std::optional<std::string> error;
  int32_t size = 0;
  int progressCalls = 0;
  int loadingFrames = 0;  // frames that ran while the download was in flight
  int32_t lastLoaded = 0;
  int32_t lastTotal = 0;
  int progressDrops = 0;  // reports below the one before
};

// WebDownload keeps its state, sizes and worker in statics, so each test has to begin and end
// idle. The two servers are shared by the whole suite and their request logs keep growing, so the
// tests use paths of their own to find just their own requests.
class WebDownloadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    nginx_ = new download_peers::Nginx;
    peer_ = new download_peers::Peer;
  }
  static void TearDownTestSuite() {
    delete nginx_;
    delete peer_;
  }
  void SetUp() override {
    ASSERT_EQ(WebDownload::state.load(), WebDownload::STATE_IDLE);
    // Static as well, and set by the HTTPS test; cleared so that no test inherits its certificate.
    WebDownload::caFile.clear();
    component_ = &engine_.createObject("download").addComponent<WebDownload>();
  }
  // Results are handed back inside a frame, so waiting alone would not bring the state to idle.
  // The engine is a member and still alive here, as the fixture is destroyed after TearDown.
  void TearDown() override {
    // Leave no download behind for the next test.
    testing_support::runFramesUntil(engine_, [] { return WebDownload::state.load() == WebDownload::STATE_IDLE; },
                                    6000, 5000);
  }

  // Starts a download and runs frames until its result arrives (at most `seconds`).
  Result download(const std::string& url, const std::string& save, bool resume, int seconds = 10) {
    // Shared with the callbacks because they can outlive this call: when the deadline passes, the
    // download goes on and TearDown's frames may still deliver its result.
    auto r = std::make_shared<Result>();
    bool accepted = component_->Download(
        url, save,
        [r](const std::optional<std::string>& error, int32_t size) {
          r->done = true;
          r->error = error;
          r->size = size;
        },
        [r](int32_t loaded, int32_t total) {
          ++r->progressCalls;
          if (loaded < r->lastLoaded) ++r->progressDrops;
          r->lastLoaded = loaded;
          r->lastTotal = total;
        },
        resume);
    EXPECT_TRUE(accepted);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!r->done && std::chrono::steady_clock::now() < deadline) {
      // Read before the frame, since the frame may deliver the result and change the state. A
      // frame counts only if it began while loading and ended without a result.
      bool inFlight = WebDownload::state.load() == WebDownload::STATE_LOADING;
      engine_.runFrame();
      if (inFlight && !r->done) ++r->loadingFrames;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(r->done) << "no result for " << url;
    return *r;
  }
  std::string save(const std::string& name) const { return (dir_ / name).string(); }
  // The directory part of the name selects how nginx answers: gz/ compresses the body, ssi/ sends
  // it without a length.
  std::string nginxFile(const std::string& name, const std::string& content) const {
    writeFile(nginx_->root() / name, content);
    return nginx_->url("/" + name);
  }
  // Waits for the probe to show up in the log, then makes sure no GET followed it.
  void expectNoGet(const std::string& uri) const {
    // The log is polled for the probe first, so that an empty log is not mistaken for a missing
    // GET.
    EXPECT_TRUE(nginx_->waitForRequest("HEAD", uri));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (const std::string& line : nginx_->requests(uri)) EXPECT_EQ(line.rfind("GET ", 0), std::string::npos) << line;
  }

  static inline download_peers::Nginx* nginx_ = nullptr;
  static inline download_peers::Peer* peer_ = nullptr;
  // The order matters: the engine's settings take the directory's path, so dir_ must be built
  // first. Destruction runs the other way, so the engine is gone before the recorder and the
  // directory.
  TempDir dir_;
  script_test::LogRecorder log_;
  engine::Engine engine_{engine::EngineSettings{"/pkg.apk", dir_.str()}};
  WebDownload* component_ = nullptr;
};

TEST_F(WebDownloadTest, DownloadsAFileWithProgressAndTheFiveHeaders) {
  std::string source = pattern(300000);
  // The directories deep/er do not exist yet; the download has to create them.
  Result r = download(nginxFile("plain.bin", source), save("deep/er/plain.bin"), false);
  EXPECT_EQ(r.error, std::nullopt);
  EXPECT_EQ(r.size, 300000);
  EXPECT_EQ(readFile(dir_ / "deep/er/plain.bin"), source);
  EXPECT_EQ(WebDownload::fileSize, 300000);
  EXPECT_EQ(WebDownload::totalSize.load(), 300000);
  EXPECT_EQ(WebDownload::loadedSize.load(), 300000);
  // HEAD then one GET, over HTTP/1.1 for a plain URL.
  std::vector<std::string> lines = nginx_->requests("/plain.bin");
  ASSERT_EQ(lines.size(), 2u);
  // The first quoted field is the range asked for and the second the encoding of the answer, with
  // a dash where there is none.
  EXPECT_EQ(lines[0], "HEAD /plain.bin \"-\" HTTP/1.1 \"-\" 200");
  EXPECT_EQ(lines[1], "GET /plain.bin \"-\" HTTP/1.1 \"-\" 200");
  // The probe sends no headers of ours; the GET sends the five and asks to keep the connection.
  std::vector<std::string> headers = nginx_->headers("/plain.bin");
  ASSERT_EQ(headers.size(), 2u);
  EXPECT_EQ(headers[0], "HEAD /plain.bin|*/*|-|-|-|-|-|-");  // the client's own default Accept
  EXPECT_EQ(headers[1],
            "GET /plain.bin|text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8|"
            "Mozilla/5.0 (Windows NT 6.1; WOW64; rv:5.0) Gecko/20100101 Firefox/5.0|en-us,en;q=0.5|gzip|"
            "ISO-8859-1,utf-8;q=0.7,*;q=0.7|Keep-Alive|-");
}

TEST_F(WebDownloadTest, NewFileAnnouncedEmptyIsCreatedWithoutGet) {
  // Old bytes show that the file is emptied even though no body is ever requested.
  writeFile(dir_ / "empty.bin", "old content");
  Result r = download(nginxFile("empty.bin", ""), save("empty.bin"), false);
  EXPECT_EQ(r.error, std::nullopt);
  EXPECT_EQ(r.size, 0);
  ASSERT_TRUE(fs::exists(dir_ / "empty.bin"));
  EXPECT_EQ(fs::file_size(dir_ / "empty.bin"), 0u);
  expectNoGet("/empty.bin");
}

TEST_F(WebDownloadTest, ResumingACompleteFileSucceedsWithoutGet) {
  std::string source = pattern(4000);
  // The file already has the 4000 bytes the probe announces. A range from 4000 would start past
  // the last byte, 3999, so there is nothing to ask for.
  writeFile(dir_ / "complete.bin", source);
  Result r = download(nginxFile("complete.bin", source), save("complete.bin"), true);
  EXPECT_EQ(r.error, std::nullopt);
  EXPECT_EQ(r.size, 4000);
  EXPECT_EQ(readFile(dir_ / "complete.bin"), source);
  expectNoGet("/complete.bin");
}

TEST_F(WebDownloadTest, ResumeAsksForTheRestAndAppendsOrRewrites) {
  const size_t size = 50000;
  std::string source = pattern(size);
  // Both cases save to the same name, so each first puts its own prefix there. For the ignored
  // range, appending the full body to the 1000 wrong bytes would give 51000 bytes, and keeping
  // them in place would give a wrong start.
  struct Case {
    const char* name;
    std::string url;
    std::string prefix;  // what is on disk before
  } cases[] = {
      // 206: the rest is appended to the correct first 1,000 bytes.
      {"206", nginxFile("resume.bin", source), source.substr(0, 1000)},
      // 200 (range ignored): the file is rewritten, so wrong bytes on disk do not survive.
      {"200", peer_->url("norange", "r", size), std::string(1000, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(dir_ / "resume.bin", c.prefix);
    Result r = download(c.url, save("resume.bin"), true);
    EXPECT_EQ(r.error, std::nullopt);
    EXPECT_EQ(r.size, int32_t(size));
    // Compared inside EXPECT_TRUE, so a failure does not print two bodies of 50000 bytes.
    EXPECT_TRUE(readFile(dir_ / "resume.bin") == source);
  }
  EXPECT_EQ(nginx_->requests("/resume.bin").back(), "GET /resume.bin \"bytes=1000-\" HTTP/1.1 \"-\" 206");
  // The range starts at the length found on disk, 1000, whatever the bytes there are.
  EXPECT_EQ(peer_->requests("/norange/r/50000").back(), "GET /norange/r/50000 bytes=1000-");
}

TEST_F(WebDownloadTest, WithoutContentLengthAnySizeIsAccepted) {
  std::string source = pattern(20000);
  struct Case {
    const char* name;
    std::string url;
  } cases[] = {{"nginx ssi", nginxFile("ssi/page.txt", source)}, {"peer chunked", peer_->url("chunked", "c", 20000)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result r = download(c.url, save("chunked.bin"), false);
    EXPECT_EQ(r.error, std::nullopt);
    EXPECT_EQ(r.size, 20000);
    // -1 stands for an unknown length; there is then nothing to compare the received size with,
    // and the download succeeds with what came.
    EXPECT_EQ(WebDownload::totalSize.load(), -1);
    EXPECT_TRUE(readFile(dir_ / "chunked.bin") == source);
  }
}

TEST_F(WebDownloadTest, GzipAndDeflateBodiesAreDecoded) {
  std::string source = pattern(10000);
  struct Case {
    const char* name;
    // The GET offers only gzip, yet the peer answers with deflate, which has to be decoded too.
    std::string url;
  } cases[] = {{"gzip", nginxFile("gz/ten.bin", source)}, {"deflate", peer_->url("deflate", "d", 10000)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result r = download(c.url, save("decoded.bin"), false);
    EXPECT_EQ(r.error, std::nullopt);
    EXPECT_EQ(r.size, 10000);
    // The probe asks for no compression, so the announced length is that of the plain body.
    // Received bytes must therefore be counted after decoding, or the size check would fail.
    EXPECT_EQ(WebDownload::totalSize.load(), 10000);
    EXPECT_TRUE(readFile(dir_ / "decoded.bin") == source);
  }
  // nginx really sent it compressed.
  EXPECT_EQ(nginx_->requests("/gz/ten.bin").back(), "GET /gz/ten.bin \"-\" HTTP/1.1 \"gzip\" 200");
}

TEST_F(WebDownloadTest, FailedFirstGetIsRetriedOnceWithoutRange) {
  std::string source = pattern(8000);
  // These 500 wrong bytes make the first GET ask for a range from 500. The retry drops the range
  // and starts again at 0, so none of them may be left in the file.
  writeFile(dir_ / "retry.bin", std::string(500, 'x'));
  Result r = download(peer_->url("fail-once", "f", 8000), save("retry.bin"), true);
  EXPECT_EQ(r.error, std::nullopt);
  EXPECT_EQ(r.size, 8000);
  EXPECT_TRUE(readFile(dir_ / "retry.bin") == source);  // rewritten from 0 after the retry
  std::vector<std::string> lines = peer_->requests("/fail-once/f/8000");
  EXPECT_EQ(lines, (std::vector<std::string>{"HEAD /fail-once/f/8000 -", "GET /fail-once/f/8000 bytes=500-",
                                            "GET /fail-once/f/8000 -"}));
  std::vector<std::string> info = log_.at(engine::LogLevel::Info);
  std::string expected = "[WebDownload] Error retry error:GET " + peer_->url("fail-once", "f", 8000) + ": HTTP/1.1 503";
  // Just one line at this level, so there was one retry. Only its start is compared; the rest of
  // the text is left open.
  ASSERT_EQ(info.size(), 1u);
  EXPECT_EQ(info[0].rfind(expected, 0), 0u) << info[0];
}

TEST_F(WebDownloadTest, BodyCutOffKeepsItsBytesForAResume) {
  const size_t size = 40000;
  std::string source = pattern(size);
  std::string url = peer_->url("cut", "k", size);
  Result r = download(url, save("cut.bin"), false);
  ASSERT_TRUE(r.error);
  EXPECT_EQ(r.size, -1);
  EXPECT_NE(r.error->find("GET " + url + ": "), std::string::npos) << *r.error;
  // The peer sends half of the 40000 bytes. They are kept although the download failed, and the
  // resume below asks from 20000.
  EXPECT_TRUE(readFile(dir_ / "cut.bin") == source.substr(0, size / 2));
  // One HEAD and one GET. A retry is for a GET refused before its body, as with the 503 above;
  // repeating here would throw away the 20000 bytes already received.
  EXPECT_EQ(peer_->requests("/cut/k/40000").size(), 2u);  // no retry of a body that broke off

  Result resumed = download(url, save("cut.bin"), true);
  EXPECT_EQ(resumed.error, std::nullopt);
  EXPECT_EQ(resumed.size, int32_t(size));
  EXPECT_TRUE(readFile(dir_ / "cut.bin") == source);
  EXPECT_EQ(peer_->requests("/cut/k/40000").back(), "GET /cut/k/40000 bytes=20000-");
}

TEST_F(WebDownloadTest, SizeMismatchFailsAndKeepsTheFile) {
  Result r = download(peer_->url("short", "s", 3000), save("short.bin"), false);
  // The peer announces 3000 bytes and sends 2900. Comparing the optional itself makes a missing
  // error a plain failure instead of a read of an empty value.
  EXPECT_EQ(r.error, std::optional<std::string>("total size error: fileSize:2900 totalSize:3000"));
  EXPECT_EQ(r.size, -1);
  EXPECT_EQ(fs::file_size(dir_ / "short.bin"), 2900u);
}

// A server whose body goes on past the length it announced: the download stops there, with the size
// text, and the file holds no more than the announced bytes.
TEST_F(WebDownloadTest, ABodyPastTheAnnouncedLengthStopsThere) {
  Result r = download(peer_->url("endless", "e", 100), save("endless.bin"), false);
  ASSERT_TRUE(r.error);
  // The fileSize figure is not checked, because how much has arrived when the excess is noticed
  // depends on how the data comes in.
  EXPECT_EQ(r.error->rfind("total size error: fileSize:", 0), 0u) << *r.error;
  EXPECT_NE(r.error->find(" totalSize:100"), std::string::npos) << *r.error;
  EXPECT_EQ(r.size, -1);
  EXPECT_TRUE(readFile(dir_ / "endless.bin") == pattern(100));
}

// A body that keeps arriving for longer than the time-out is not cut off; meanwhile progress reaches
// the callback every frame and a second request is refused.
TEST_F(WebDownloadTest, SlowBodyCompletesWithProgressEveryFrameAndRefusesASecondRequest) {
  const size_t size = 100000;
  std::string url = peer_->url("trickle", "t", size);
  // Started by hand rather than through download(), because the second request has to come before
  // any frame runs. Until a frame has delivered the first result, the component cannot be idle
  // again.
  auto r = std::make_shared<Result>();
  ASSERT_TRUE(component_->Download(
      url, save("slow.bin"),
      [r](const std::optional<std::string>& e, int32_t s) {
        r->done = true;
        r->error = e;
        r->size = s;
      },
      [r](int32_t loaded, int32_t total) {
        ++r->progressCalls;
        if (loaded < r->lastLoaded) ++r->progressDrops;
        r->lastLoaded = loaded;
        r->lastTotal = total;
      },
      false));
  WebDownload& other = engine_.createObject("other").addComponent<WebDownload>();
  bool called = false;
  // The refusal is the return value, given at once. The callback is never called for it and no
  // file is created, as the last two checks confirm.
  EXPECT_FALSE(other.Download(url, save("other.bin"), [&](auto&, int32_t) { called = true; }, nullptr, false));
  EXPECT_EQ(log_.at(engine::LogLevel::Error),
            std::vector<std::string>{"[WebDownload loading ERROR:] WebDownload loading"});

  int frames = 0;
  int32_t midway = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!r->done && std::chrono::steady_clock::now() < deadline) {
    engine_.runFrame();
    // Leaves out the frame that delivers the result. The equality below thus means one progress
    // call in each earlier frame and none in the last.
    if (!r->done) ++frames;
    if (r->lastLoaded > 0 && r->lastLoaded < int32_t(size)) midway = r->lastLoaded;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(r->done);
  EXPECT_EQ(r->error, std::nullopt);
  EXPECT_EQ(r->size, int32_t(size));
  EXPECT_EQ(r->progressCalls, frames);
  // At 5 ms or more a frame, this means the body took over half a second to arrive.
  EXPECT_GT(frames, 100);
  EXPECT_GT(midway, 0);  // partial progress was seen
  // The first reports may still show the previous download's figures; after that they only grow.
  EXPECT_LE(r->progressDrops, 1);
  EXPECT_EQ(r->lastTotal, int32_t(size));
  EXPECT_FALSE(called);
  EXPECT_FALSE(fs::exists(dir_ / "other.bin"));
}

TEST_F(WebDownloadTest, StalledBodyFailsAfterTheTimeOut) {
  auto start = std::chrono::steady_clock::now();
  // Waits up to 20 seconds, so that a time-out that came too late would fail the bounds below
  // rather than end the wait.
  Result r = download(peer_->url("stall", "st", 50000), save("stall.bin"), false, 20);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_TRUE(r.error);
  EXPECT_NE(r.error->find("no data received for 7000 ms"), std::string::npos) << *r.error;
  EXPECT_GE(seconds, 7.0);
  // The 7 seconds run from the last data received. A second attempt would need another 7, making
  // 14, so the bound also shows that a stalled body is not retried.
  EXPECT_LT(seconds, 12.0);
  // A tenth of 50000: what came before the silence stays on disk.
  EXPECT_EQ(fs::file_size(dir_ / "stall.bin"), 5000u);
}

TEST_F(WebDownloadTest, HttpsIsVerifiedAgainstTheConfiguredCa) {
  std::string source = pattern(7000);
  writeFile(nginx_->root() / "secure.bin", source);
  std::string url = nginx_->httpsUrl("/secure.bin");

  // No CA is configured yet, so the server's certificate cannot be verified and the download ends
  // at the probe, before any GET.
  Result refused = download(url, save("secure.bin"), false);
  ASSERT_TRUE(refused.error);
  EXPECT_NE(refused.error->find("HEAD " + url + ": SSL peer certificate or SSH remote key was not OK"),
            std::string::npos)
      << *refused.error;

  WebDownload::caFile = nginx_->caFile();
  // substr(5) drops "https" and keeps the rest from the colon on, so only the case of the scheme
  // changes.
  Result r = download("HTTPS" + url.substr(5), save("secure.bin"), false);
  EXPECT_EQ(r.error, std::nullopt);
  EXPECT_TRUE(readFile(dir_ / "secure.bin") == source);
  // Sent as HTTP/1.0, also for an upper-case scheme.
  EXPECT_EQ(nginx_->requests("/secure.bin").back(), "GET /secure.bin \"-\" HTTP/1.0 \"-\" 200");
}

TEST_F(WebDownloadTest, BadInputFailsWithItsTextAndClosesTheFile) {
  writeFile(dir_ / "plainfile", "x");
  // The cases fail at different stages: parsing the URL, choosing the protocol, creating the
  // directory, the status, the headers, decoding the body and connecting. Each must come back
  // through the callback with its own text.
  struct Case {
    const char* name;
    std::string url;
    std::string save;
    std::string text;  // part of the error text
  } cases[] = {
      {"unparseable URL", "ht!tp://[::1", save("a.bin"), "HEAD ht!tp://[::1: "},
      {"not a web URL", "file:///etc/passwd", save("a.bin"), "Unsupported protocol"},
      {"save path under a file", nginxFile("one.bin", "1"), save("plainfile/sub/a.bin"), "cannot create directory"},
      {"missing on the server", nginx_->url("/missing.bin"), save("a.bin"), "HTTP/1.1 404 Not Found"},
      {"garbage headers", peer_->url("garbage", "g", 10), save("a.bin"), "HEAD http://"},
      {"damaged gzip", peer_->url("badgzip", "b", 10000), save("a.bin"), "gzip body damaged"},
      {"nothing listening", "http://127.0.0.1:1/x", save("a.bin"), "Couldn't connect to server"},
  };
  // Taken before the first download, so whatever the seven failures leave open shows up in the
  // comparison at the end.
  int fds = openFds();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result r = download(c.url, c.save, false);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.size, -1);
    EXPECT_NE(r.error->find(c.text), std::string::npos) << *r.error;
    // Without this return to idle the next case would be refused as a second request.
    EXPECT_EQ(WebDownload::state.load(), WebDownload::STATE_IDLE);
  }
  EXPECT_LE(openFds(), fds + 2);  // the worker's kept connection at most
}

TEST_F(WebDownloadTest, DestroyedComponentRetiresItsWorkerAndANewOneStartsAnother) {
  std::string source = pattern(2000);
  std::string url = nginxFile("worker.bin", source);
  ASSERT_EQ(download(url, save("w1.bin"), false).error, std::nullopt);
  // The worker's id, which is 0 when there is no worker.
  uint32_t first = WebDownload::thread.load();
  EXPECT_NE(first, 0u);

  engine_.destroy(component_->sceneObject());
  // The destruction takes effect during the frame, so the id is checked only after it.
  engine_.runFrame();
  EXPECT_EQ(WebDownload::thread.load(), 0u);
  component_ = &engine_.createObject("again").addComponent<WebDownload>();
  Result r = download(url, save("w2.bin"), false);
  EXPECT_EQ(r.error, std::nullopt);
  EXPECT_TRUE(readFile(dir_ / "w2.bin") == source);
  EXPECT_NE(WebDownload::thread.load(), first);
  EXPECT_NE(WebDownload::thread.load(), 0u);
  // The retired worker has ended by now; only the new one polls.
  bool one = false;
  // The retired worker ends in its own time, so the count is polled for about 2 seconds at most.
  // The loop stops as soon as the count is one, and the flag keeps the last answer.
  for (int i = 0; i < 200 && !(one = WebDownload::runningWorkers() == 1); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(one) << WebDownload::runningWorkers();
}

// The requester destroyed before the worker's first poll: the request is still run and handed back
// by the component that remains, and the next request is accepted.
TEST_F(WebDownloadTest, ADownloadOutlivesItsDestroyedComponentAndTheNextOneWorks) {
  std::string source = pattern(3000);
  std::string url = nginxFile("orphan.bin", source);
  // Must exist before the requester goes: a result is handed back in some component's frame, and
  // this is the one that remains.
  WebDownload* other = &engine_.createObject("other").addComponent<WebDownload>();
  ASSERT_TRUE(component_->Download(url, save("orphan.bin"), nullptr, nullptr, false));
  engine_.destroy(component_->sceneObject());
  engine_.runFrame();
  // The old pointer now refers to a destroyed component, and download() below goes through this
  // member.
  component_ = other;
  // The request had no callback, so the state going back to idle is the only sign that its result
  // was taken.
  ASSERT_TRUE(testing_support::runFramesUntil(engine_, [] { return WebDownload::state.load() == WebDownload::STATE_IDLE; },
                                              3000, 3000));
  EXPECT_TRUE(readFile(dir_ / "orphan.bin") == source);
  EXPECT_EQ(download(url, save("next.bin"), false).error, std::nullopt);
}

// Quitting while a body arrives: the worker is ended before the quit returns, and what arrived stays
// on disk for a resume that completes the file byte for byte.
TEST_F(WebDownloadTest, QuitAbandonsADownloadInFlightAndAResumeCompletesIt) {
  const size_t size = 50000;
  std::string url = peer_->url("trickle", "q", size);
  ASSERT_TRUE(component_->Download(url, save("quit.bin"), nullptr, nullptr, false));
  const fs::path file = dir_ / "quit.bin";
  // Quitting before any byte is on disk would leave nothing to resume, so frames run until the
  // file has content.
  ASSERT_TRUE(testing_support::runFramesUntil(
      engine_, [&] { return fs::exists(file) && fs::file_size(file) > 0; }, 1000, 5000));
  auto quitAt = std::chrono::steady_clock::now();
  engine_.shutdown();
  // Checked without polling, unlike after a destroyed component: shutdown itself has to wait for
  // the worker, since a thread still running could go on writing to the file.
  EXPECT_EQ(WebDownload::runningWorkers(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - quitAt, std::chrono::seconds(3));
  const auto kept = fs::file_size(file);
  EXPECT_GT(kept, 0u);
  // Shows that the quit came in the middle of the body; a finished file would make the resume
  // below trivial.
  EXPECT_LT(kept, size);
  WebDownload::state.store(WebDownload::STATE_IDLE);  // the failed result of the abandoned download

  // The first engine is shut down, so the resume needs another one. It lives only as long as the
  // test body, and TearDown uses just the fixture's own engine.
  engine::Engine again{engine::EngineSettings{"/pkg.apk", dir_.str()}};
  component_ = &again.createObject("download").addComponent<WebDownload>();
  Result r;
  ASSERT_TRUE(component_->Download(url, save("quit.bin"), [&r](const std::optional<std::string>& e, int32_t n) {
    r.done = true;
    r.error = e;
    r.size = n;
  }, nullptr, true));
  // The outcome of the wait is not checked here; if it ran out, the file comparison below would
  // fail.
  testing_support::runFramesUntil(again, [&r] { return r.done; }, 1500, 10000);
  EXPECT_EQ(r.error, std::nullopt);
  EXPECT_TRUE(readFile(dir_ / "quit.bin") == pattern(size));
}

}  // namespace
