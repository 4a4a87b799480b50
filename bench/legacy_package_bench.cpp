// The package's other readers against AndroidZip: AndroidAssetStream reading a 64 MiB stored asset in
// 64 KiB reads against AndroidZip.loadZipFile of the same entry (cached), and AndroidZip_bak's cached
// loadZipFile of 2,000 files from an expansion file against AndroidZip's of the same files from the
// package. Both readers are C++ only (no script reaches them). Prints the ratios of the medians.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Ratio.h"
#include "package/AndroidAssetStream.h"
#include "package/AndroidZip.h"
#include "package/AndroidZip_bak.h"
#include "platform/android/Activity.h"
#include "platform/reader/PackageFixture.h"
#include "support/TestSupport.h"

namespace {

// Sets up a package and an expansion file in a temporary directory, points the readers at them and
// times two pairs: one big asset read as a stream or loaded whole, and many small files loaded
// through either zip reader. The readers are used through process-wide state, so one fixture
// serves the whole run, and it must exist before the first benchmark starts.
constexpr int kFiles = 2000;
constexpr size_t kBig = 64u << 20;
constexpr int32_t kChunk = 64 << 10;

struct Fixture {
  testing_support::TempDir dir;
  std::vector<std::string> paths;

  Fixture() {
    std::vector<package_fixture::PackageEntry> files;
    for (int i = 0; i < kFiles; ++i) {
      paths.push_back("src/Lua/game/module_" + std::to_string(i) + ".lua");
      // Sizes run from 400 to 6300 bytes and repeat every 60 files: file 61 gets 500. The entry
      // name has the assets/ prefix, while paths keeps the name the readers are asked for.
      files.push_back({"assets/" + paths.back(), package_fixture::patterned(400 + size_t(i % 60) * 100), true});
    }
    // Written before big.bin joins the list, so the expansion file holds the small files alone and
    // the package holds both.
    package_fixture::writePackage(dir / "main.1.game.obb", files);
    files.push_back({"assets/big.bin", package_fixture::patterned(kBig), true});
    package_fixture::writePackage(dir / "game.apk", files);
    android::Activity::setPackageResourcePath((dir / "game.apk").string());
    // Matches the 1 in main.1.game.obb, since Android puts the version code in an expansion file's
    // name.
    android::Activity::setVersionCode(1);
    AndroidZip::init(true);
    AndroidZip_bak::init(true);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void AssetStream64MiB(benchmark::State& state) {
  engine::ByteBuffer chunk(kChunk);
  for (auto _ : state) {
    AndroidAssetStream stream("big.bin");
    int64_t total = 0;
    // With full reads this takes 1024 rounds, then one more that returns 0 or less and ends the
    // loop. Smaller reads still add up to the right total.
    for (int32_t n; (n = stream.Read(chunk, 0, kChunk)) > 0;) total += n;
    if (total != int64_t(kBig)) state.SkipWithError("short read");
    benchmark::DoNotOptimize(chunk.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBig));
}

void ZipLoad64MiB(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(AndroidZip::loadZipFile("big.bin", false)->data());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBig));
}

// One iteration loads the whole list, so a reported time covers 2,000 files. Being a template, it
// gives both readers the same loop.
template <class Reader>
void cached2000(benchmark::State& state) {
  for (auto _ : state)
    for (const std::string& path : fixture().paths) {
      engine::Bytes data = Reader::loadZipFile(path, false);
      if (!data) state.SkipWithError("missing file");
      benchmark::DoNotOptimize(data->data());
    }
}
// These wrappers give the two instances the plain names by which main's pairs find their medians.
void BakCached2000(benchmark::State& state) { cached2000<AndroidZip_bak>(state); }
void ZipCached2000(benchmark::State& state) { cached2000<AndroidZip>(state); }

BENCHMARK(AssetStream64MiB)->Unit(benchmark::kMillisecond)->Repetitions(7);
BENCHMARK(ZipLoad64MiB)->Unit(benchmark::kMillisecond)->Repetitions(7);
BENCHMARK(BakCached2000)->Unit(benchmark::kMillisecond)->Repetitions(7);
BENCHMARK(ZipCached2000)->Unit(benchmark::kMillisecond)->Repetitions(7);

}  // namespace

int main(int argc, char** argv) {
  // The two 64 MiB benchmarks never call fixture() themselves, so the package has to be set up
  // here; this also keeps its cost out of the timings.
  fixture();
  return bench::runWithRatios(argc, argv, {{"AssetStream64MiB", "ZipLoad64MiB"}, {"BakCached2000", "ZipCached2000"}});
}
