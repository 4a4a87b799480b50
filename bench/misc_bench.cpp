// A decode job end to end through Misc (request, worker, hand-back on this thread) against the same
// work called directly: BF, AF, Describe over every object and T2D on the texture, over the same
// bundle of objects with type trees. The job's share of the 10 ms worker poll (5 ms on average, up
// to 10) is part of what is timed; it weighs less the more objects a job holds, so the pair is run
// at two sizes. Prints the ratios of the medians and objects per second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "Ratio.h"
#include "bundle/AF.h"
#include "bundle/BF.h"
#include "bundle/Describe.h"
#include "bundle/Misc.h"
#include "bundle/T2D.h"
#include "bundle/writer/SampleAssets.h"

using namespace bundle_writer;

namespace {

const engine::Bytes& sample(int objects) {
  static std::map<int, engine::Bytes> made;
  engine::Bytes& bytes = made[objects];
  if (bytes) return bytes;
  SerializedFile file;
  SerializedClass texture;
  texture.classId = 28;
  texture.root = member("Texture", "Base");
  file.classes = {holderClass(213), texture};
  for (int i = 0; i < objects; ++i) {
    SerializedObject object;
    object.pathId = i + 1;
    object.data = holderBytes(true, "object_" + std::to_string(i), i, {i, i + 1, i + 2, i + 3}, 0.5f * i);
    file.objects.push_back(std::move(object));
  }
  SerializedObject image;
  image.pathId = objects + 1;
  image.classIndex = 1;
  image.data = rawTextureBytes("tex", 16, 16, 4, engine::ByteBuffer(16 * 16 * 4, 7));
  file.objects.push_back(std::move(image));
  bytes = std::make_shared<engine::ByteBuffer>(sampleBundle({file}));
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
    BF bf{engine::ByteBuffer(*bundle)};
    AF af(bf.MemoryAssetsFileList[0].fileName, EndianBinaryReader(bf.MemoryAssetsFileList[0].memStream));
    std::vector<DescriptionDictionary> list;
    engine::Bytes image;
    for (APD& entry : af.preloadTable) {
      if (entry.Type2 == 213) Describe::collect(entry, list.emplace_back());
      if (entry.Type2 == 28) image = T2D(entry, true).d;
    }
    benchmark::DoNotOptimize(list.size());
    benchmark::DoNotOptimize(image);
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
