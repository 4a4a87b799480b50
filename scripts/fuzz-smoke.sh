#!/usr/bin/env bash
# Builds every fuzz target with clang (bundle readers, chat record, frame cutter, HTTP answers, zip
# entry names, pictures, texts), writes their seed corpus and runs each one for the given seconds over its corpus,
# which grows from run to run. A crash, a sanitizer report, a leak or a time-out fails the run; the
# input that did it is left in the build directory as fuzz-<target>-crash-* (or -leak-, -timeout-,
# -oom-). Each target's executions and new corpus entries are printed. `make fuzz` runs it for a
# minute per target, test-asan for a few seconds.
#   scripts/fuzz-smoke.sh [BUILD_DIR] [SECONDS_PER_TARGET]
set -euo pipefail
build=${1:-build-fuzz}
seconds=${2:-6}
generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi

CC=clang CXX=clang++ cmake -S . -B "$build" "${generator[@]}" -DLUAHOST_FUZZ=ON -DLUAHOST_BUILD_TESTS=OFF \
  -DLUAHOST_BUILD_BENCH=OFF -DLUAHOST_WERROR="${WERROR:-ON}" >/dev/null
cmake --build "$build" -j "$(nproc)" --target fuzz_all

"$build/fuzz/fuzz_seeds" "$build/fuzz-seeds"
for target in bf af describe t2d lz4 ym frames http zipnames picture text zipdir dap; do
  corpus="$build/fuzz-corpus/$target"  # grows from run to run
  mkdir -p "$corpus" "$build/fuzz-seeds/$target"
  # The debugger's framing has no writer among the seeds: one request and a cut one.
  [ "$target" = dap ] && printf '\007Content-Length: 9\r\n\r\n{"seq":1}Content-Length: 40\r\n' >"$build/fuzz-seeds/dap/two"
  before=$(find "$corpus" -type f | wc -l)
  log="$build/fuzz-$target.log"
  if ! "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024 \
      -print_final_stats=1 -artifact_prefix="$build/fuzz-$target-" "$corpus" "$build/fuzz-seeds/$target" >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "fuzz: $target failed; the input is $build/fuzz-$target-*, the log $log" >&2
    exit 1
  fi
  after=$(find "$corpus" -type f | wc -l)
  echo "fuzz: $target ran $(sed -n 's/^stat::number_of_executed_units: *//p' "$log") inputs in ${seconds} s," \
    "$((after - before)) new corpus entries ($after in all), no crash" >&2
done
