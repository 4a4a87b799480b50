// SevenZipHelper.Decompress of a 4 MiB set of Lua-like scripts against liblzma's raw LZMA1 decoder
// called directly on the same container (output of the known length allocated once). Prints the
// ratio of the medians.
#include <benchmark/benchmark.h>
#include <lzma.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Ratio.h"
#include "archive/SevenZipHelper.h"

namespace {

// Generates script-like text from a fixed seed, compresses it once and times two decoders on the
// result. The text repeats its phrasing but varies its numbers, and it is the same in each run, so
// runs can be compared. Both decoders start from the same container: a 13-byte header, of 5
// property bytes and 8 length bytes, then the LZMA data.
engine::ByteBuffer scriptSet() {
  engine::ByteBuffer out;
  uint32_t seed = 7;
  for (int module = 0; out.size() < (4u << 20); ++module) {
    std::string text = "-- module " + std::to_string(module) + "\nlocal M = {}\n";
    for (int f = 0; f < 20; ++f) {
      seed = seed * 1664525u + 1013904223u;
      text += "function M.handle_" + std::to_string(seed % 5003) + "(self, msg)\n  local count = self.count + " +
              std::to_string(seed % 97) + "\n  if msg.id == " + std::to_string(seed >> 22) +
              " then return self:reply(\"ok_" + std::to_string(f) + "\", count) end\nend\n";
    }
    out.insert(out.end(), text.begin(), text.end());
  }
  // The last module usually runs past 4 MiB, so the text is cut to exactly 4194304 bytes, perhaps
  // inside a function; it is only data and is not run.
  out.resize(4u << 20);
  return out;
}

const engine::ByteBuffer& container() {
  static const engine::ByteBuffer c = *SevenZipHelper::Compress(scriptSet());
  return c;
}

void Decompress(benchmark::State& state) {
  const engine::ByteBuffer& c = container();
  for (auto _ : state) benchmark::DoNotOptimize(SevenZipHelper::Decompress(c)->data());
}

void RawDecoder(benchmark::State& state) {
  const engine::ByteBuffer& c = container();
  uint64_t length = 0;
  // The length is little-endian from byte 5 on. For 4194304, which is 0x400000, the one nonzero
  // byte is c[7] = 0x40, shifted left by 16.
  for (int i = 0; i < 8; ++i) length |= uint64_t(c[5 + i]) << (8 * i);
  for (auto _ : state) {
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_properties_decode(&filters[0], nullptr, c.data(), 5) != LZMA_OK) throw std::runtime_error("props");
    auto* options = static_cast<lzma_options_lzma*>(filters[0].options);
    // The raw LZMA1 decoder would need an end marker to know where to stop; the EXT variant takes
    // the uncompressed size instead. With ext_flags at 0 an end marker is not accepted.
    filters[0].id = LZMA_FILTER_LZMA1EXT;
    options->ext_flags = 0;
    lzma_set_ext_size(*options, length);
    lzma_stream strm = LZMA_STREAM_INIT;
    if (lzma_raw_decoder(&strm, filters) != LZMA_OK) throw std::runtime_error("decoder");
    engine::ByteBuffer out(length);
    strm.next_in = c.data() + 13;
    strm.avail_in = c.size() - 13;
    strm.next_out = out.data();
    strm.avail_out = out.size();
    // All the input and the full output room are given at once, so a single call has to reach the
    // end; LZMA_OK would mean that it stopped early.
    if (lzma_code(&strm, LZMA_FINISH) != LZMA_STREAM_END) state.SkipWithError("decode failed");
    lzma_end(&strm);
    // lzma_properties_decode allocated the options with malloc, as it got no allocator, and
    // lzma_end does not release them.
    std::free(options);
    benchmark::DoNotOptimize(out.data());
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Registered at run time because these names, with a dot and hyphens, could not be function
  // names for the BENCHMARK macro.
  for (auto [name, fn] : {std::pair{"SevenZipHelper.Decompress", &Decompress}, std::pair{"lzma-raw-decoder", &RawDecoder}})
    benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9);
  // This first call to container() also does the compression, ahead of the timed runs.
  std::printf("script set 4194304 bytes, container %zu bytes\n", container().size());
  return bench::runWithRatios(argc, argv, {{"SevenZipHelper.Decompress", "lzma-raw-decoder"}});
}
