#!/usr/bin/env bash
# Runs our preset reverb node and juce::Reverb side by side on the same stereo 512-frame block at
# 48 kHz (bench/reverb_bench.cpp: the two take turns batch by batch in one run), for the hall and
# plate presets, and prints the per-block times and ratios of each. The last line is the largest
# median ratio over those presets (target: at most 1.5).
#
#   make bench && bench/compare_reverb_juce.sh [path/to/reverb_bench]
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BENCH=${1:-$ROOT/build-bench/bench/reverb_bench}
if [ ! -x "$BENCH" ]; then
  echo "reverb_bench not found at $BENCH: run 'make bench' first or pass its path" >&2
  exit 1
fi

echo "== load: $(uptime)"
# Presets 0 and 1 are the hall's variants, 2 and 3 the plate's. The engine logs go to stderr.
OUT=$("$BENCH" --benchmark_filter='BM_PresetReverbAgainstJuce/[0-3]$' --benchmark_min_time=1 2>/dev/null)
echo "$OUT"
echo "$OUT" | awk '
  /^BM_PresetReverbAgainstJuce\// {
    for (i = 1; i <= NF; ++i) {
      if ($i ~ /^ratio_median=/) {
        split($i, kv, "=")
        r = kv[2] + 0
        if (!seen || r > worst) { worst = r; seen = 1 }
      }
    }
  }
  END {
    if (!seen) { print "no ratio found" > "/dev/stderr"; exit 1 }
    printf "ratio %.2f\n", worst
  }'
