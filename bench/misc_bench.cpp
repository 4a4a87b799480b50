// A decode job end to end through Misc (request, worker, hand-back on this thread) against the same
// work called directly: BF, AF, Describe over every object and T2D on the texture, over the same
// bundle of objects with type trees. The job's share of the 10 ms worker poll (5 ms on average, up
// to 10) is part of what is timed; it weighs less the more objects a job holds, so the pair is run
// at two sizes. Prints the ratios of the medians and objects per second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <thread>

#include "MiscSample.h"
#include "Ratio.h"
#include "bundle/Misc.h"

namespace {

const engine::Bytes& sample(int objects) {
  static std::map<int, engine::Bytes> made;
  engine::Bytes& bytes = made[objects];
  if (!bytes) bytes = std::make_shared<engine::FixedBuffer>(bench::miscSample(objects));
  return bytes;
}

void ThroughMisc(benchmark::State& state, int objects) {
  const engine::Bytes& bundle = sample(objects);
  for (auto _ : state) {
    bool done = false;
    size_t dictionaries = 0;
    Misc::readBuffer(bundle, "bench", std::nullopt, false, 4,
                     [&](const std::optional<std::string>& error, const std::string&, std::shared_ptr<MiscINFO> info) {
                       if (error) state.SkipWithError(error->c_str());
                       dictionaries = info ? info->list.size() : 0;
                       done = true;
                     });
    while (!done) {
      std::this_thread::yield();
      Misc::handBack();
    }
    benchmark::DoNotOptimize(dictionaries);
  }
  state.SetItemsProcessed(state.iterations() * objects);
}

void Direct(benchmark::State& state, int objects) {
  const engine::Bytes& bundle = sample(objects);
  for (auto _ : state) {
    bench::DirectResult result = bench::decodeDirect(BF{engine::ByteBuffer(*bundle)});
    benchmark::DoNotOptimize(result.list.size());
    benchmark::DoNotOptimize(result.image);
  }
  state.SetItemsProcessed(state.iterations() * objects);
}

}  // namespace

int main(int argc, char** argv) {
  for (int objects : {10000, 100000}) {
    std::string size = std::to_string(objects / 1000) + "k";
    benchmark::RegisterBenchmark(("ThroughMisc_" + size).c_str(), ThroughMisc, objects)
        ->Repetitions(7)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("Direct_" + size).c_str(), Direct, objects)
        ->Repetitions(7)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  return bench::runWithRatios(argc, argv, {{"ThroughMisc_10k", "Direct_10k"}, {"ThroughMisc_100k", "Direct_100k"}});
}
