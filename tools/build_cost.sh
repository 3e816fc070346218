#!/usr/bin/env bash
# What a first build costs a newcomer: clones the committed tree into a temporary folder and runs
# `make test` and/or the build behind `make run` there with an empty compiler cache, then prints the
# wall time, the CPU-minutes (user + system, every child process included) and the slowest steps.
#
#   tools/build_cost.sh [test] [run]        both when none is named
#   taskset -c 0,1 tools/build_cost.sh      the two-core figure (the builds use every core they may)
#   KEEP=1 tools/build_cost.sh              keep the clones and logs for a closer look
#
# `run` stops where `make run` would start the editor: its window follows the build within a second.
set -euo pipefail

tree=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
kinds=("$@")
failed=0
[ ${#kinds[@]} -eq 0 ] && kinds=(test run)
work=$(mktemp -d /tmp/zerlin-build-cost.XXXXXX)
if [ "${KEEP:-0}" = 1 ]; then
  echo "clones and logs stay in $work"
else
  trap 'rm -rf "$work"' EXIT
fi

echo "tree $(git -C "$tree" rev-parse --short HEAD), $(nproc) cores usable, load $(cut -d' ' -f1-3 /proc/loadavg)"
for kind in "${kinds[@]}"; do
  case $kind in
    test) goal=test dirs="build-test build-fuzz" ;;
    run) goal=build dirs="build" ;;
    *) echo "unknown build '$kind' (test or run)" >&2; exit 2 ;;
  esac
  clone=$work/$kind
  git clone -q --no-hardlinks "$tree" "$clone"
  export CCACHE_DIR=$work/ccache-$kind
  mkdir -p "$CCACHE_DIR"
  status=0
  /usr/bin/time -f '%e %U %S' -o "$work/$kind.time" \
    make -C "$clone" "$goal" JOBS="$(nproc)" >"$work/$kind.log" 2>&1 || status=$?
  # On failure time(1) writes "Command exited with non-zero status N" before the figures.
  read -r wall user sys < <(tail -n 1 "$work/$kind.time")
  echo
  echo "== make $kind$([ "$kind" = run ] && echo ' (the build before the window)')"
  if [ "$status" -ne 0 ]; then
    failed=1
    echo "FAILED with status $status; last lines of $work/$kind.log:"
    tail -n 20 "$work/$kind.log"
  fi
  awk -v w="$wall" -v u="$user" -v s="$sys" 'BEGIN {
    printf "wall %.1f min, CPU %.1f min (user %.1f + system %.1f)\n", w / 60, (u + s) / 60, u / 60, s / 60 }'
  steps=0
  for d in $dirs; do
    [ -f "$clone/$d/.ninja_log" ] && steps=$((steps + $(grep -vc '^#' "$clone/$d/.ninja_log")))
  done
  echo "build steps: $steps"
  echo "ten slowest steps (seconds, folder, output):"
  for d in $dirs; do
    [ -f "$clone/$d/.ninja_log" ] || continue
    # .ninja_log v5: start ms, end ms, mtime, output, command hash. A step with several outputs has a
    # line for each, under one hash; a step run twice keeps its last line.
    awk -v d="$d" -F'\t' '!/^#/ { t[$5] = ($2 - $1) / 1000; o[$5] = $4 } END { for (h in t) printf "%.1f\t%s\t%s\n", t[h], d, o[h] }' \
      "$clone/$d/.ninja_log"
  done | sort -t$'\t' -k1,1 -rn | awk -F'\t' 'NR <= 10 { printf "  %7.1f  %-10s %s\n", $1, $2, $3 }'
done
exit "$failed"
