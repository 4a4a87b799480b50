// BF reading a 32 MiB LZ4-compressed "QuarnFS" format-6 bundle of 200 inner files from bytes, against
// the floor: liblz4 decoding the same blocks plus one copy of each inner file.
#include <lz4.h>

#include "Ratio.h"
#include "bundle/BF.h"
#include "bundle/writer/Container.h"
#include "bundle/writer/ContainerSamples.h"

namespace {

constexpr size_t kFiles = 200;
constexpr size_t kBlock = 128 * 1024;

struct Sample {
  std::vector<bundle_writer::InnerFile> files;
  engine::ByteBuffer bundle;
  std::vector<engine::ByteBuffer> blocks;  // the same blocks, for the floor
  std::vector<size_t> sizes;
  size_t total = 0;
  Sample() {
    for (size_t i = 0; i < kFiles; ++i) {
      // Integer division asks for 33554432 / 200 = 167772 bytes per file, 33554400 in all, just
      // under 32 MiB; total is summed from the sizes that really came back.
      files.push_back({"CAB-" + std::to_string(i), bundle_writer::gameLikeData((32u << 20) / kFiles, static_cast<uint32_t>(i))});
      total += files.back().bytes.size();
    }
    bundle = bundle_writer::writeFormat6(files, {.blockSize = kBlock});
    engine::ByteBuffer all;
    for (auto& f : files) all.insert(all.end(), f.bytes.begin(), f.bytes.end());
    // Blocks are cut from the joined files without regard to where a file ends: file 0 ends inside
    // the second block. The minimum shortens the last block to what is left.
    for (size_t at = 0; at < all.size(); at += kBlock) {
      engine::ByteBuffer raw(all.begin() + static_cast<long>(at), all.begin() + static_cast<long>(std::min(all.size(), at + kBlock)));
      blocks.push_back(bundle_writer::lz4Block(raw));
      sizes.push_back(raw.size());
    }
  }
};
const Sample& sample() {
  static Sample s;
  return s;
}

void BM_BF(benchmark::State& state) {
  const Sample& s = sample();
  for (auto _ : state) {
    state.PauseTiming();
    // BF is given its bytes by move, so each iteration needs a copy of its own, made while the
    // clock is stopped.
    engine::ByteBuffer bytes = s.bundle;
    state.ResumeTiming();
    BF bf(std::move(bytes));
    if (bf.MemoryAssetsFileList.size() != kFiles) state.SkipWithError("files missing");
    benchmark::DoNotOptimize(bf.MemoryAssetsFileList.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.total));
}

void BM_Lz4BlocksAndCopies(benchmark::State& state) {
  const Sample& s = sample();
  for (auto _ : state) {
    engine::ByteBuffer data(s.total);
    size_t at = 0;
    for (size_t i = 0; i < s.blocks.size(); ++i) {
      int n = LZ4_decompress_safe(reinterpret_cast<const char*>(s.blocks[i].data()), reinterpret_cast<char*>(data.data() + at),
                                  static_cast<int>(s.blocks[i].size()), static_cast<int>(s.sizes[i]));
      // liblz4 returns the decoded length, or a negative number for malformed input, so one
      // comparison catches both.
      if (n != static_cast<int>(s.sizes[i])) state.SkipWithError("short decode");
      at += s.sizes[i];
    }
    std::vector<engine::ByteBuffer> copies;
    at = 0;
    for (const auto& f : s.files) {
      copies.emplace_back(data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + f.bytes.size()));
      at += f.bytes.size();
    }
    benchmark::DoNotOptimize(copies.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.total));
}

BENCHMARK(BM_BF)->Unit(benchmark::kMillisecond)->Repetitions(5)->UseRealTime();
BENCHMARK(BM_Lz4BlocksAndCopies)->Unit(benchmark::kMillisecond)->Repetitions(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::runWithRatios(argc, argv, {{"BM_BF", "BM_Lz4BlocksAndCopies"}}); }
