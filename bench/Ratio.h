// Runs the registered benchmarks and prints, for each (system, reference) pair, the ratio of their
// median real times measured in this run.
#pragma once
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench {

class MedianRecorder : public benchmark::ConsoleReporter {
 public:
  // Colour only on a terminal, so that logs and files stay plain.
  MedianRecorder() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_None) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        medians[run.run_name.function_name] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> medians;
};

// Each pair: (system benchmark, reference benchmark), by function name.
// Repetitions are interleaved, so that load from elsewhere on the machine falls on both sides alike.
inline int runWithRatios(int argc, char** argv, const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  argc = static_cast<int>(args.size());
  benchmark::Initialize(&argc, args.data());
  MedianRecorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  for (auto& [system, reference] : pairs) {
    auto s = recorder.medians.find(system), r = recorder.medians.find(reference);
    if (s == recorder.medians.end() || r == recorder.medians.end() || r->second <= 0) {
      std::printf("ratio %s/%s: not measured\n", system.c_str(), reference.c_str());
      continue;
    }
    std::printf("ratio %s/%s median: %.3f\n", system.c_str(), reference.c_str(), s->second / r->second);
  }
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
