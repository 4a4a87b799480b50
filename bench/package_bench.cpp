// Cached synchronous package reads through AndroidZip against the same reads straight through
// libzip (one archive handle, stat + open + read into one reused buffer). Prints the ratio of the
// medians.
#include <benchmark/benchmark.h>
#include <zip.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Ratio.h"
#include "package/AndroidZip.h"
#include "platform/android/Activity.h"
#include "platform/reader/PackageFixture.h"
#include "support/TestSupport.h"

namespace {

constexpr int kFiles = 2000;

// Member order matters, because the initializer of file reads dir. paths and entries run in
// parallel: index i names the same file in both, and only the zip side carries the "assets/"
// prefix.
struct Package {
  testing_support::TempDir dir;
  std::string file = (dir / "game.apk").string();
  std::vector<std::string> paths;    // as scripts ask for them
  std::vector<std::string> entries;  // as stored in the zip

  Package() {
    std::vector<package_fixture::PackageEntry> content;
    for (int i = 0; i < kFiles; ++i) {
      std::string path = "src/Lua/game/module_" + std::to_string(i) + ".lua";
      std::string text = "local M = {}\n";
      // Each file gets 10 to 69 functions, so the reads cover a spread of sizes: file 75, for
      // instance, gets 10 + 75 % 60 = 25.
      for (int f = 0; f < 10 + i % 60; ++f)
        text += "function M.handler_" + std::to_string(f) + "(self, event)\n  return self.count + " +
                std::to_string(i * f) + " -- step " + std::to_string(f) + "\nend\n";
      text += "return M\n";
      paths.push_back(path);
      entries.push_back("assets/" + path);
      content.push_back({entries.back(), text});
    }
    package_fixture::writePackage(file, content);
  }
};

Package& package() {
  // Built on the first call and kept until the process exits, so both benchmarks read the same
  // archive.
  static Package p;
  return p;
}

void AndroidZipCached(benchmark::State& state) {
  Package& p = package();
  android::Activity::setPackageResourcePath(p.file);
  // init takes no path, so the activity's package path is set first. Both calls stay outside the
  // timed loop.
  AndroidZip::init(true);
  int64_t bytes = 0;
  for (auto _ : state) {
    for (const std::string& path : p.paths) {
      engine::Bytes data = AndroidZip::loadZipFile(path, false);
      benchmark::DoNotOptimize(data->data());
      // The length lookup is timed too, which mirrors the zip_stat call made for each entry on the
      // libzip side.
      bytes += AndroidZip::getFileLength(path);
    }
  }
  state.SetBytesProcessed(bytes);
}

void LibzipDirect(benchmark::State& state) {
  Package& p = package();
  int error = 0;
  zip_t* zip = zip_open(p.file.c_str(), ZIP_RDONLY, &error);
  if (!zip) {
    state.SkipWithError("cannot open package");
    return;
  }
  std::vector<uint8_t> buffer;
  int64_t bytes = 0;
  for (auto _ : state) {
    for (const std::string& entry : p.entries) {
      zip_stat_t st;
      // An entry that cannot be found or opened adds nothing to the byte count.
      if (zip_stat(zip, entry.c_str(), 0, &st) != 0) continue;
      // The buffer only grows, so once the largest entry has been read, later passes make no
      // allocation here.
      if (buffer.size() < st.size) buffer.resize(st.size);
      zip_file_t* file = zip_fopen(zip, entry.c_str(), 0);
      if (!file) continue;
      zip_fread(file, buffer.data(), st.size);
      zip_fclose(file);
      benchmark::DoNotOptimize(buffer.data());
      bytes += int64_t(st.size);
    }
  }
  // The archive was opened read-only, so discarding the handle closes it with nothing to write
  // back.
  zip_discard(zip);
  state.SetBytesProcessed(bytes);
}

BENCHMARK(AndroidZipCached)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(LibzipDirect)->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  package();  // made once, outside the measured runs
  return bench::runWithRatios(argc, argv, {{"AndroidZipCached", "LibzipDirect"}});
}
