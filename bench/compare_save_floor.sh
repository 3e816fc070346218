#!/usr/bin/env bash
# Runs the project save against its floor (protobuf serialising the same model, written and
# renamed), in turns, in two modes: on tmpfs, where the floor does not sync, and on the disk under
# TMPDIR, where the floor syncs the file and its folder as our save does. Prints both runs, each
# ending in its ratio (median of ours over median of the floor); the last line is the larger of
# the two.
#
#   make bench && bench/compare_save_floor.sh [rounds]
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BENCH=${COMPARE_SAVE_FLOOR:-$ROOT/build-bench/bench/compare_save_floor}
ROUNDS=${1:-15}
if [ ! -x "$BENCH" ]; then
  echo "compare_save_floor not found at $BENCH: run 'make bench' first or set COMPARE_SAVE_FLOOR" >&2
  exit 1
fi

worst=0
for mode in tmpfs disk; do
  flag=()
  [ "$mode" = disk ] && flag=(--disk)
  out=$("$BENCH" "${flag[@]}" "$ROUNDS")
  echo "$out"
  ratio=$(tail -n 1 <<<"$out" | awk '$1 == "ratio" { print $2 }')
  [ -n "$ratio" ] || { echo "the $mode run printed no ratio" >&2; exit 1; }
  echo "== $mode ratio $ratio"
  worst=$(awk -v a="$worst" -v b="$ratio" 'BEGIN { print (b > a) ? b : a }')
done
echo "ratio $worst"
