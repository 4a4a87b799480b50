// Reading 2,000 script files through LuaFileUtils::ReadFile (one search pattern, no hooks) against a
// plain open/read/close loop into one reused buffer over the same files. Prints the ratio of medians.
// The machine's other load shows in the figures: pin it for steadier ones (taskset -c N).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <map>
#include <string>
#include <vector>

#include "Ratio.h"
#include "boot/LuaFileUtils.h"
#include "support/TestSupport.h"

namespace {

constexpr int FILES = 2000;

struct ScriptDir {
  testing_support::TempDir dir;
  std::vector<std::string> names;  // module names as the runtime asks for them
  std::vector<std::string> paths;  // the same files as full paths

  ScriptDir() {
    for (int i = 0; i < FILES; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "module_%04d", i);
      names.push_back(name);
      paths.push_back((dir / (std::string(name) + ".lua")).string());
      // Sizes of typical game scripts: 0.5 to 16.5 KiB.
      const size_t size = 512 + size_t(i) * 7919 % 16384;
      std::string body;
      while (body.size() < size) body += "local x = " + std::to_string(body.size()) + " -- line\n";
      body.resize(size);
      testing_support::writeFile(paths.back(), body);
    }
  }
};

ScriptDir& scripts() {
  static ScriptDir d;
  return d;
}

void BM_LuaFileUtilsReadFile(benchmark::State& state) {
  auto& d = scripts();
  auto loader = LuaFileUtils::New();
  loader->AddSearchPath(d.dir.str() + "/?.lua", false);
  for (auto _ : state) {
    int64_t total = 0;
    for (const std::string& name : d.names) {
      int32_t size = 0;
      engine::Bytes bytes = loader->ReadFile(name, size);
      benchmark::DoNotOptimize(bytes->data());
      total += size;
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * FILES);
}

// The reference reads into a buffer made the way the loader makes its own (engine::makeBytes at
// start-up), so that both copy into memory of the same alignment.
engine::Bytes plainBuffer;

void plainReadLoop(benchmark::State& state, uint8_t* buffer, size_t capacity) {
  auto& d = scripts();
  for (auto _ : state) {
    int64_t total = 0;
    for (const std::string& path : d.paths) {
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      const ssize_t n = ::read(fd, buffer, capacity);
      ::close(fd);
      benchmark::DoNotOptimize(buffer);
      total += n;
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * FILES);
}

void BM_PlainReadLoop(benchmark::State& state) { plainReadLoop(state, plainBuffer->data(), plainBuffer->size()); }

// The kernel's copy to user memory is much slower on some processors when the destination sits a few
// bytes past a page start, which is where large heap blocks begin; this shows what that costs.
void BM_PlainReadLoopPageAligned(benchmark::State& state) {
  constexpr size_t capacity = 4194304;
  std::unique_ptr<uint8_t, void (*)(void*)> buffer(static_cast<uint8_t*>(std::aligned_alloc(4096, capacity)), std::free);
  std::fill_n(buffer.get(), capacity, 0);
  plainReadLoop(state, buffer.get(), capacity);
}

BENCHMARK(BM_LuaFileUtilsReadFile)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadLoop)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadLoopPageAligned)->Repetitions(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  scripts();
  // Both buffers exist before anything large is freed, so both come from the same kind of block.
  LuaFileUtils::getBuffer(0);
  plainBuffer = engine::makeBytes(size_t(LuaFileUtils::MAX_BUFF_SIZE));
  std::printf("buffer page offsets: loader %zu, reference %zu\n", size_t(uintptr_t(LuaFileUtils::buffer->data()) % 4096),
              size_t(uintptr_t(plainBuffer->data()) % 4096));
  return bench::runWithRatios(argc, argv,
                              {{"BM_LuaFileUtilsReadFile", "BM_PlainReadLoop"}, {"BM_LuaFileUtilsReadFile", "BM_PlainReadLoopPageAligned"}});
}
