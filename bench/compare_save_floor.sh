#!/usr/bin/env bash
# Runs the project save against its floor (protobuf serialising the same model, written and
# renamed), in turns, on tmpfs; the last line is "ratio R", median of ours over median of the floor.
#
#   make bench && bench/compare_save_floor.sh [rounds] [folder]
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BENCH=${COMPARE_SAVE_FLOOR:-$ROOT/build-bench/bench/compare_save_floor}
if [ ! -x "$BENCH" ]; then
  echo "compare_save_floor not found at $BENCH: run 'make bench' first or set COMPARE_SAVE_FLOOR" >&2
  exit 1
fi
exec "$BENCH" "$@"
