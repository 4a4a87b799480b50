#!/usr/bin/env bash
# Runs every benchmark program of the build; each prints its medians and its ratio to the reference.
set -euo pipefail
build=${1:-build}
status=0
for bench in "$build"/bench/*_bench; do
  [ -x "$bench" ] || continue
  echo "== $(basename "$bench")"
  "$bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_color=false || status=1
done
bash "$(dirname "$0")/script_bench.sh" "$build" || status=1
bash "$(dirname "$0")/first_wave_bench.sh" "$build" || status=1
bash "$(dirname "$0")/archive_rss.sh" "$build" || status=1
bash "$(dirname "$0")/process_bench.sh" "$build" || status=1
bash "$(dirname "$0")/debug_bench.sh" "$build" || status=1
bash "$(dirname "$0")/loop_bench.sh" "$build" || status=1
exit $status
