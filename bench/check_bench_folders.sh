#!/usr/bin/env bash
# Runs every benchmark program and every compare script once, briefly, each with a fresh empty
# HOME and TMPDIR of its own (the XDG folders unset, so they follow HOME), then lists what each
# left in either and what it added beside the executables it ran (the build's bench, src and
# tools folders). Fails when a run failed or left anything behind: every benchmark is to work in
# a temporary folder it owns and removes, and to fail when its work did not happen. A compare
# script that does not print "ratio R" as its last line fails too, as does a benchmark program
# that prints a ratio line anywhere but last.
# Scripts whose tools are missing (the editor and startup_hello, in the bench build or build/, for the start-up comparison, node
# for the pinyin one) are reported as skipped. SKIP="name ..." leaves programs or scripts out.
#
#   make bench && bench/check_bench_folders.sh [build-bench folder]
set -uo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:-$ROOT/build-bench}" && pwd)
SKIP=" ${SKIP:-} "
if [ ! -d "$BUILD/bench" ]; then
  echo "no benchmarks in $BUILD/bench: run 'make bench' first" >&2
  exit 1
fi

SCRATCH=$(mktemp -d)
trap 'rm -rf "$SCRATCH"' EXIT
# The folders of the executables the runs start, where a program might put a file beside itself.
exe_folders=("$BUILD/bench" "$BUILD/src")
for folder in "$BUILD"/tools/*/ "$ROOT/build/src"; do
  [ -d "$folder" ] && exe_folders+=("${folder%/}")
done
beside_executables() { find "${exe_folders[@]}" -maxdepth 1 -mindepth 1 2>/dev/null | sort; }
# npm finds the user's own settings (its registry) without the user's HOME.
NPMRC=""
[ -f "$HOME/.npmrc" ] && NPMRC=$HOME/.npmrc

failed=0
# check NAME COMMAND...: one run in a fresh HOME and TMPDIR.
check() {
  local name=$1
  shift
  if [[ "$SKIP" == *" $name "* ]]; then
    echo "skipped  $name"
    return
  fi
  local home=$SCRATCH/$name/home tmp=$SCRATCH/$name/tmp
  mkdir -p "$home" "$tmp"
  local status=0 before
  before=$(beside_executables)
  env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_RUNTIME_DIR -u ZERLIN_DATA_ROOT \
    HOME="$home" TMPDIR="$tmp" ${NPMRC:+NPM_CONFIG_USERCONFIG="$NPMRC"} \
    "$@" >"$SCRATCH/$name.out" 2>"$SCRATCH/$name.err" </dev/null || status=$?
  local left added
  left=$(cd "$SCRATCH/$name" && find home tmp -mindepth 1 | sort)
  added=$(comm -13 <(echo "$before") <(beside_executables))
  [ -n "$added" ] && left+="${left:+$'\n'}$added"
  # The ratio line: last in a compare script's output; in a program's, last if there is one
  # (standard output only: logs go to standard error).
  local last ratio_lines
  last=$(grep -v '^[[:space:]]*$' "$SCRATCH/$name.out" | tail -n 1)
  ratio_lines=$(grep -c '^ratio [0-9.]*$' "$SCRATCH/$name.out")
  if [ "$status" -eq 0 ] && { [[ "$name" == *.sh ]] || [ "$ratio_lines" -gt 0 ]; } &&
    ! [[ "$last" =~ ^ratio\ [0-9.]+$ ]]; then
    echo "NO RATIO $name: its last line is not \"ratio R\" but: $last"
    status=1
    failed=1
  fi
  if [ "$status" -ne 0 ]; then
    echo "FAILED   $name (exit $status); the end of its output:"
    tail -n 10 "$SCRATCH/$name.out" | sed 's/^/         /'
    tail -n 10 "$SCRATCH/$name.err" | sed 's/^/ stderr  /'
    failed=1
  fi
  if [ -n "$left" ]; then
    echo "LEFT     $name:"
    head -n 20 <<<"$left" | sed 's/^/         /'
    failed=1
  fi
  [ "$status" -eq 0 ] && [ -z "$left" ] && echo "ok       $name"
}

for program in "$BUILD"/bench/*; do
  name=$(basename "$program")
  [ -f "$program" ] && [ -x "$program" ] || continue
  case $name in
    startup_hello) continue ;;  # the start-up comparison's peer: a window that waits to be closed
    compare_save_floor) check "$name" "$program" 1 ;;
    *) check "$name" "$program" --benchmark_min_time=0.01 ;;
  esac
done

check compare_reverb_juce.sh "$ROOT/bench/compare_reverb_juce.sh" "$BUILD/bench/reverb_bench"
check compare_export_ffmpeg.sh "$ROOT/bench/compare_export_ffmpeg.sh" "$BUILD/bench/export_bench" 1
check compare_save_floor.sh env COMPARE_SAVE_FLOOR="$BUILD/bench/compare_save_floor" \
  "$ROOT/bench/compare_save_floor.sh" 1
# The editor of the benchmarks' own build when it has one (`make bench` builds it), else build/.
editor_build=""
for folder in "$BUILD" "$ROOT/build"; do
  if [ -z "$editor_build" ] && [ -x "$folder/src/zerlin" ] && [ -x "$folder/bench/startup_hello" ]; then
    editor_build=$folder
  fi
done
if [ -n "$editor_build" ]; then
  check compare_startup_hello.sh "$ROOT/bench/compare_startup_hello.sh" "$editor_build" 1
else
  echo "skipped  compare_startup_hello.sh (needs the editor and startup_hello in the bench build or in build/)"
fi
if command -v node >/dev/null && command -v npm >/dev/null; then
  check compare_pinyin_pro.sh "$ROOT/bench/compare_pinyin_pro.sh" "$BUILD/bench/pinyin_bench"
else
  echo "skipped  compare_pinyin_pro.sh (needs node and npm)"
fi

if [ "$failed" -ne 0 ]; then
  echo "some benchmarks failed or left files behind"
  exit 1
fi
echo "every benchmark ran and left nothing behind"
