#!/usr/bin/env bash
# Times one script benchmark case in two builds of the player, in interleaved rounds (one run of each
# a round, the order alternating), and prints each build's median of a measure and the median of the
# rounds' ratios. For a change against the build before it:
#   bench/script_versus.sh BASE_BUILD BUILD CASE MEASURE [ROUNDS]
#   bench/script_versus.sh /tmp/base/build build bytes ByteArrayIndex 9
set -euo pipefail
base=$1 new=$2 case=$3 measure=$4 rounds=${5:-9}
here=$(cd "$(dirname "$0")" && pwd)
# The measure's median in microseconds, from one run of the case in a build.
once() {
  "$here/script_bench.sh" "$1" "$case" | awk -v m="$measure median:" '
    index($0, m) == 1 { v = $3; if ($4 == "ms") v *= 1000; print v; found = 1 }
    END { if (!found) exit 1 }'
}
ratios=() bases=() news=()
for ((r = 0; r < rounds; r++)); do
  if ((r % 2 == 0)); then b=$(once "$base"); n=$(once "$new"); else n=$(once "$new"); b=$(once "$base"); fi
  bases+=("$b") news+=("$n") ratios+=("$(awk -v n="$n" -v b="$b" 'BEGIN { printf "%.4f", n / b }')")
  echo "round $((r + 1)): base $b us, new $n us, ratio ${ratios[-1]}"
done
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo "$measure: base median $(median "${bases[@]}") us, new median $(median "${news[@]}") us"
echo "ratio new/base median of $rounds rounds: $(median "${ratios[@]}")"
