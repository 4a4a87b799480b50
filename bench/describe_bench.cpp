// AF plus Describe over a serialized file of 10,000 objects with type trees, against the floor of
// reading the same fields straight through the endian reader without a type tree. Prints the ratio
// of the medians and objects per second.
#include <benchmark/benchmark.h>

#include "Ratio.h"
#include "bundle/AF.h"
#include "bundle/Describe.h"
#include "bundle/writer/SerializedSamples.h"

using namespace bundle_writer;

namespace {

constexpr int kObjects = 10000;

const engine::ByteBuffer& sample() {
  static const engine::ByteBuffer bytes = [] {
    SerializedFile file;
    file.classes = {holderClass(114)};
    for (int i = 0; i < kObjects; ++i) {
      SerializedObject object;
      object.pathId = i + 1;
      object.data = holderBytes(true, "object_" + std::to_string(i), i, {i, i + 1, i + 2, i + 3}, 0.5f * i);
      file.objects.push_back(std::move(object));
    }
    return writeSerialized(file);
  }();
  return bytes;
}

void AfDescribe(benchmark::State& state) {
  for (auto _ : state) {
    AF af("CAB-bench", EndianBinaryReader(sample()));
    if (!af.valid) state.SkipWithError("not valid");
    size_t members = 0;
    for (APD& entry : af.preloadTable) {
      DescriptionDictionary dic;
      Describe::collect(entry, dic);
      members += dic.size();
    }
    benchmark::DoNotOptimize(members);
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}

// The floor: the object table from AF, then each object's fields read by hand.
void DirectReads(benchmark::State& state) {
  for (auto _ : state) {
    AF af("CAB-bench", EndianBinaryReader(sample()));
    EndianBinaryReader& r = af.a_Stream;
    int64_t sum = 0;
    for (APD& entry : af.preloadTable) {
      r.Position(entry.Offset);
      std::string name = r.ReadAlignedString(r.ReadInt32());
      sum += r.ReadInt32() + static_cast<int64_t>(name.size());
      int32_t n = r.ReadInt32();
      for (int32_t i = 0; i < n; ++i) sum += r.ReadInt32();
      r.AlignStream(4);
      sum += static_cast<int64_t>(r.ReadSingle());
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}

BENCHMARK(AfDescribe)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(DirectReads)->Repetitions(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::runWithRatios(argc, argv, {{"AfDescribe", "DirectReads"}}); }
