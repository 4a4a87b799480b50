#!/usr/bin/env bash
# The soak of the fault campaign: the server link and the downloader against hostile peers for the
# given seconds, reconnecting and resuming, every frame and resumed file checked byte for byte, and
# memory and descriptors compared with the warm-up's. Prints its figures; fails on a loss or a leak.
#   scripts/soak.sh [BUILD_DIR] [SECONDS]
set -uo pipefail
build=${1:-build}
seconds=${2:-120}
log="$build/soak.log"
LUAHOST_SOAK_SECONDS=$seconds "$build/tests/test_net" --gtest_also_run_disabled_tests \
  --gtest_filter='Soak.DISABLED_*' >"$log" 2>&1
status=$?
grep -E '^soak:' "$log" >&2
if [ "$status" != 0 ]; then
  grep -E -A3 'Failure' "$log" | head -n 40 >&2
  echo "soak: failed; the log is $log" >&2
fi
exit "$status"
