// Lz4DecoderStream decoding one 64 MiB block of game-like data in one Read (and in ReadOnce, as the
// bundle reader decodes), against liblz4's LZ4_decompress_safe on the same block.
#include <lz4.h>

#include "Ratio.h"
#include "bundle/Lz4DecoderStream.h"
#include "bundle/writer/Container.h"
#include "bundle/writer/ContainerSamples.h"

namespace {

// Members initialise in declaration order, so data has to stay ahead of block, which is compressed
// from it. The size, 64 << 20 = 67,108,864 bytes, also has to stay within the int32_t and int
// casts below.
struct Sample {
  engine::ByteBuffer data = bundle_writer::gameLikeData(64u << 20, 7);
  engine::ByteBuffer block = bundle_writer::lz4Block(data);
};
const Sample& sample() {
  // Built on the first call and then shared: every benchmark asks for it before its timed loop, so
  // generating and compressing the data is never timed.
  static Sample s;
  return s;
}

void BM_Lz4DecoderStream(benchmark::State& state) {
  const Sample& s = sample();
  engine::ByteBuffer out(s.data.size());
  auto input = std::make_shared<engine::MemoryStream>(s.block);
  for (auto _ : state) {
    // Each iteration puts a new decoder on the same input stream, which the previous decode has
    // moved forward; without the rewind it would start past the block's beginning.
    input->setPosition(0);
    Lz4DecoderStream decoder(input);
    int32_t n = decoder.Read(&out, 0, static_cast<int32_t>(out.size()));
    if (n != static_cast<int32_t>(out.size())) state.SkipWithError("short decode");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.data.size()));
  // Compression ratio of the sample, uncompressed over compressed size, not the ratio of times
  // that runWithRatios prints.
  state.counters["ratio"] = static_cast<double>(s.data.size()) / static_cast<double>(s.block.size());
}

// The bundle reader's form: one Read by a stream that is dropped afterwards.
void BM_Lz4ReadOnce(benchmark::State& state) {
  const Sample& s = sample();
  engine::ByteBuffer out(s.data.size());
  auto input = std::make_shared<engine::MemoryStream>(s.block);
  for (auto _ : state) {
    input->setPosition(0);
    int32_t n = Lz4DecoderStream::ReadOnce(input, INT64_MAX, out.data(), static_cast<int32_t>(out.size()));
    if (n != static_cast<int32_t>(out.size())) state.SkipWithError("short decode");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.data.size()));
}

void BM_LZ4_decompress_safe(benchmark::State& state) {
  const Sample& s = sample();
  engine::ByteBuffer out(s.data.size());
  for (auto _ : state) {
    int n = LZ4_decompress_safe(reinterpret_cast<const char*>(s.block.data()), reinterpret_cast<char*>(out.data()),
                                static_cast<int>(s.block.size()), static_cast<int>(out.size()));
    if (n != static_cast<int>(out.size())) state.SkipWithError("short decode");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.data.size()));
}

// The library reports a median only for repeated runs, so without Repetitions the pairs in main
// would print "not measured".
BENCHMARK(BM_Lz4DecoderStream)->Unit(benchmark::kMillisecond)->Repetitions(5)->UseRealTime();
BENCHMARK(BM_Lz4ReadOnce)->Unit(benchmark::kMillisecond)->Repetitions(5)->UseRealTime();
BENCHMARK(BM_LZ4_decompress_safe)->Unit(benchmark::kMillisecond)->Repetitions(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Both forms share one reference. A printed 1.500 means the stream took one and a half times as
  // long as liblz4.
  return bench::runWithRatios(argc, argv,
                              {{"BM_Lz4DecoderStream", "BM_LZ4_decompress_safe"}, {"BM_Lz4ReadOnce", "BM_LZ4_decompress_safe"}});
}
