// A 200 MB download from nginx on loopback through WebDownload (the worker, driven by engine frames)
// against the curl command line tool fetching the same URL, whole and resumed from the middle.
// Prints the ratios of the medians.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "Ratio.h"
#include "net/WebDownload.h"
#include "platform/engine/Engine.h"
#include "support/TestSupport.h"
// The test servers, shared with the download tests rather than copied.
#include "net/webdownload_peers.cpp"

namespace {
namespace fs = std::filesystem;
constexpr size_t kSize = 200u * 1024 * 1024;

struct Setup {
  download_peers::Nginx nginx;
  testing_support::TempDir dir;
  std::string url;
  std::string target = (dir / "big.bin").string();
  engine::Engine engine{engine::EngineSettings{"/pkg.apk", dir.str()}};
  WebDownload* component = &engine.createObject("download").addComponent<WebDownload>();

  Setup() {
    testing_support::writeFile(nginx.root() / "big.bin", download_peers::pattern(kSize));
    url = nginx.url("/big.bin");
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

// Leaves the first half of the file on disk (after a whole download has made it).
void keepHalf(Setup& s) {
  if (!fs::exists(s.target) || fs::file_size(s.target) != kSize)
    testing_support::run("curl -s -o " + s.target + " " + s.url);
  fs::resize_file(s.target, kSize / 2);
}

// The half file a resume starts from, made outside the measured time.
void keepHalfUntimed(benchmark::State& state, Setup& s) {
  state.PauseTiming();
  keepHalf(s);
  state.ResumeTiming();
}

void runWebDownload(benchmark::State& state, bool resume) {
  Setup& s = setup();
  for (auto _ : state) {
    if (resume) keepHalfUntimed(state, s);
    bool done = false, ok = false;
    s.component->Download(
        s.url, s.target, [&](const std::optional<std::string>& error, int32_t size) {
          done = true;
          ok = !error && size == int32_t(kSize);
        },
        nullptr, resume);
    while (!done) {
      s.engine.runFrame();
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    if (!ok) state.SkipWithError("download failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(resume ? kSize / 2 : kSize));
}

void runCurl(benchmark::State& state, bool resume) {
  Setup& s = setup();
  for (auto _ : state) {
    if (resume) keepHalfUntimed(state, s);
    std::string command = std::string("curl -s ") + (resume ? "-C - " : "") + "-o " + s.target + " " + s.url;
    if (testing_support::run(command) != 0 || fs::file_size(s.target) != kSize) state.SkipWithError("curl failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(resume ? kSize / 2 : kSize));
}

void WebDownloadWhole(benchmark::State& state) { runWebDownload(state, false); }
void CurlWhole(benchmark::State& state) { runCurl(state, false); }
void WebDownloadResume(benchmark::State& state) { runWebDownload(state, true); }
void CurlResume(benchmark::State& state) { runCurl(state, true); }

#define DOWNLOAD_BENCH(name) \
  BENCHMARK(name)->Iterations(2)->Repetitions(5)->UseRealTime()->Unit(benchmark::kMillisecond)
DOWNLOAD_BENCH(WebDownloadWhole);
DOWNLOAD_BENCH(CurlWhole);
DOWNLOAD_BENCH(WebDownloadResume);
DOWNLOAD_BENCH(CurlResume);

}  // namespace

int main(int argc, char** argv) {
  return bench::runWithRatios(argc, argv,
                              {{"WebDownloadWhole", "CurlWhole"}, {"WebDownloadResume", "CurlResume"}});
}
