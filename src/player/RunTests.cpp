// `luahost test`: the game starts as in a run (boot, scene, bound classes) with busted in place of
// its Main. busted's handler owns standard output; the host's log lines go to standard error.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "platform/script/ScriptHost.h"
#include "player/Player.h"
#include "player/TestRunner.h"

namespace fs = std::filesystem;

namespace {

// A data directory of its own for a run that was given none, removed when the run ends.
class TemporaryData {
 public:
  TemporaryData() {
    std::string pattern = (fs::temp_directory_path() / "luahost-test-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TemporaryData() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::vector<std::string> specsOf(const TestOptions& options) {
  std::vector<std::string> specs = options.specs;
  if (specs.empty()) specs.push_back(options.dir.empty() ? "spec" : (fs::path(options.dir) / "spec").string());
  // Absolute: the specs are loaded from wherever the host's working folder is.
  for (std::string& s : specs) s = fs::absolute(s).lexically_normal().string();
  return specs;
}

}  // namespace

int runTests(const TestOptions& options) {
  TemporaryData temporary;
  RunOptions run;
  run.package = options.package;
  run.dir = options.dir;
  run.data = options.data.empty() ? temporary.path() : options.data;
  if (run.data.empty()) {
    std::fprintf(stderr, "luahost: cannot make a temporary data directory\n");
    return 1;
  }
  run.hasZip = options.hasZip;
  run.fps = 0;
  run.log = options.log;
  run.logLevel = options.logLevel;
  run.logToStandardError = true;

  TestRunner runner({.output = options.output.empty() ? (::isatty(STDOUT_FILENO) ? "utfTerminal" : "plainTerminal")
                                                      : options.output,
                     .junit = options.junit.empty() ? "" : fs::absolute(options.junit).string(),
                     .specs = specsOf(options),
                     .limit = options.limit});
  script::ScriptHost::setStart([&runner](script::Runtime& rt) { return runner.start(rt); });
  const int status = runGame(run);
  script::ScriptHost::setStart(nullptr);
  std::fflush(stdout);
  if (status != 0) return 1;  // the game did not start, or an output failed: its line is out
  if (!runner.failures()) {
    std::fprintf(stderr, "luahost test: the specs did not finish (see the errors above)\n");
    return 1;
  }
  return *runner.failures() == 0 ? 0 : 1;
}
