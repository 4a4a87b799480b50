#!/usr/bin/env bash
# The libraries that read untrusted bytes are fuzzed and reused apart from the script runtime: this
# configures the source tree into a scratch directory, asks CMake for its dependency graph and fails
# when one of them reaches lh_script or LuaJIT.
#   scripts/check-script-free.sh [SOURCE_DIR]
set -euo pipefail
source_dir=$(cd "${1:-$(dirname "$0")/..}" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi
cmake -S "$source_dir" -B "$scratch/build" "${generator[@]}" -DLUAHOST_BUILD_TESTS=OFF -DLUAHOST_BUILD_BENCH=OFF \
  --graphviz="$scratch/deps.dot" >"$scratch/configure.log" 2>&1 || { cat "$scratch/configure.log" >&2; exit 1; }
status=0
for library in lh_bundle lh_archive; do
  graph="$scratch/deps.dot.$library"
  if [ ! -f "$graph" ]; then
    echo "script-free: no dependency graph for $library" >&2
    status=1
  elif reached=$(grep -o -i -E 'label = "[^"]*(lh_script|luajit)[^"]*"' "$graph" | sed 's/^label = //' | sort -u | tr '\n' ' ') && [ -n "$reached" ]; then
    echo "script-free: $library reaches $reached" >&2
    status=1
  else
    echo "script-free: $library reaches neither lh_script nor LuaJIT"
  fi
done
exit $status
