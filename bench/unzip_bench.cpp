// Unpacking a script archive of 5,000 small Lua files (about 40 MB) with LZMA::unzipFile, driven by a
// real engine's frames back to back, against Info-ZIP's `unzip -q -o` of the same archive into an
// empty directory (a spawned process). Prints the ratio of the medians.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#include "Ratio.h"
#include "archive/LZMA.h"
#include "platform/engine/Engine.h"
#include "support/TestSupport.h"

// posix_spawnp takes the child's environment explicitly; passing this one lets unzip inherit ours.
extern char** environ;

namespace {

namespace fs = std::filesystem;
constexpr int kFiles = 5000;
// Files are spread by i % 50, which gives 100 per directory: file 123 lands in mod23.
constexpr int kDirectories = 50;

// Lua-like text that differs from file to file, so that it deflates like real scripts.
std::string luaModule(int file) {
  std::string text = "local M = {}\nlocal config = require(\"game.config\")\n\n";
  // The seed depends on the file number alone, so each run builds the same texts. The unsigned
  // arithmetic wraps, which is well defined.
  uint32_t seed = static_cast<uint32_t>(file) * 2654435761u + 1;
  while (text.size() < 8000) {
    seed = seed * 1664525u + 1013904223u;
    // Keeps the top 12 bits, so n lies in 0 to 4095 and the remainders below are never negative.
    int n = static_cast<int>(seed >> 20);
    text += "function M.on_event_" + std::to_string(n % 997) + "(self, target, value)\n"
            "  if target.kind == " + std::to_string(n % 13) + " then\n"
            "    self.total = (self.total or 0) + value * " + std::to_string(n % 89) + "\n"
            "    return config.levels[" + std::to_string(n % 31) + "].name .. \"_" + std::to_string(seed % 100000) + "\"\n"
            "  end\n  return nil\nend\n\n";
  }
  return text + "return M\n";
}

struct Archive {
  testing_support::TempDir dir;
  fs::path zip = dir / "lua.zip";
  Archive() {
    for (int i = 0; i < kFiles; ++i)
      testing_support::writeFile(dir / "src" / "src" / "Lua" / ("mod" + std::to_string(i % kDirectories)) /
                                     ("file" + std::to_string(i) + ".lua"),
                                 luaModule(i));
    // Running zip from inside the outer src directory makes the stored names start with
    // "src/Lua/", and ../lua.zip resolves to the path held in zip.
    if (testing_support::run("cd " + testing_support::shellQuote((dir / "src").string()) +
                             " && zip -q -r -X ../lua.zip src") != 0)
      throw std::runtime_error("zip failed");
    fs::remove_all(dir / "src");
  }
};

Archive& archive() {
  static Archive a;
  return a;
}

// Both benchmarks unpack into the same "out" path. Deleting the previous result is not timed, and
// the directory does not exist on return, so creating it is part of the unpacking.
fs::path freshTarget(benchmark::State& state) {
  state.PauseTiming();
  fs::path target = archive().dir / "out";
  fs::remove_all(target);
  state.ResumeTiming();
  return target;
}

// Has no behaviour of its own; it gives the unpacking task a component to run on.
class Host : public engine::Component {};

void UnzipFile(benchmark::State& state) {
  Archive& a = archive();
  for (auto _ : state) {
    fs::path target = freshTarget(state);
    // Made anew in each iteration while the clock runs, so setting up and tearing down the engine
    // count towards the time.
    engine::Engine engine({(a.dir / "game.apk").string(), target.string()});
    bool done = false, ok = false;
    engine.createObject("boot").addComponent<Host>().startTask(LZMA::unzipFile(
        a.zip.string(), target.string(), "", [&](bool success, const std::string&) { done = true, ok = success; },
        [](const std::string&, int, int) {}));
    while (!done && engine.runningTasks() > 0) engine.runFrame();
    // ok also stays false if the tasks run out before the callback was called, so that ends as a
    // failure too.
    if (!ok) state.SkipWithError("unzipFile failed");
  }
}

void UnzipQuietOverwrite(benchmark::State& state) {
  Archive& a = archive();
  for (auto _ : state) {
    fs::path target = freshTarget(state);
    // Named strings keep the c_str pointers in argv valid until the child has been started.
    std::string zip = a.zip.string(), dir = target.string();
    const char* argv[] = {"unzip", "-q", "-o", zip.c_str(), "-d", dir.c_str(), nullptr};
    pid_t pid;
    int status = 0;
    // The order of the tests matters: pid is set only by a successful spawn, and status is
    // meaningful only after a successful wait. Any nonzero exit code counts as failure.
    if (posix_spawnp(&pid, "unzip", nullptr, nullptr, const_cast<char**>(argv), environ) != 0 ||
        waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      state.SkipWithError("unzip failed");
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Real time is needed because the child's CPU time is not charged to this process. Each side
  // unpacks 3 * 5 = 15 times.
  for (auto [name, fn] : {std::pair{"unzipFile", &UnzipFile}, std::pair{"unzip-q-o", &UnzipQuietOverwrite}})
    benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(5);
  return bench::runWithRatios(argc, argv, {{"unzipFile", "unzip-q-o"}});
}
