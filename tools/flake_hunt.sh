#!/usr/bin/env bash
# Hunts tests that pass on a quiet machine and fail on a busy one: runs the whole test build N times
# while a second run of the same build keeps the machine busy, then the thread tests under
# ThreadSanitizer N times (same load), and prints every program that failed, how often, and which
# of its cases failed (or which sanitizer spoke). Builds what is missing first, as `make test` does.
#
#   tools/flake_hunt.sh N
#
# The machine may be shared, so the defaults are modest:
#   JOBS=3        parallel tests of the measured runs (and of the builds)
#   LOAD_JOBS=3   parallel tests of the run that keeps the machine busy; LOAD_JOBS=0: no load
#   PHASES="test tsan"   which of the two to run
#   KEEP_LOGS=dir        where every run's log goes (default: a new folder under /tmp, kept)
# Exit status 0 only when no run failed.
set -uo pipefail

runs=${1:-}
if ! [[ "$runs" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 N   (N runs of each phase)" >&2
  exit 2
fi
tree=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
jobs=${JOBS:-3}
load_jobs=${LOAD_JOBS:-3}
phases=${PHASES:-test tsan}
test_dir=$tree/${TEST_BUILD_DIR:-build-test}
tsan_dir=$tree/${TSAN_BUILD_DIR:-build-tsan}
logs=${KEEP_LOGS:-$(mktemp -d /tmp/zerlin-flake-hunt.XXXXXX)}
mkdir -p "$logs"
export QT_QPA_PLATFORM=offscreen

load_pid=
stop_load() {
  if [ -n "$load_pid" ]; then
    # The load runs in a session of its own: the signal reaches its ctest and the test programs.
    kill -TERM -- "-$load_pid" 2>/dev/null
    wait "$load_pid" 2>/dev/null
    load_pid=
  fi
}
trap stop_load EXIT
trap 'stop_load; exit 130' INT TERM

echo "flake hunt: tree $(git -C "$tree" rev-parse --short HEAD), $runs runs per phase, tests -j$jobs," \
  "load: $([ "$load_jobs" -gt 0 ] && echo "ctest -j$load_jobs of the test build alongside" || echo none)"
echo "logs in $logs"

# Builds first (each only what changed); the load needs the test build whichever phase runs.
make -C "$tree" build-test JOBS="$jobs" >"$logs/build-test.log" 2>&1 ||
  { echo "the test build failed: see $logs/build-test.log" >&2; exit 2; }
if [[ " $phases " == *" tsan "* ]]; then
  make -C "$tree" build-tsan JOBS="$jobs" >"$logs/build-tsan.log" 2>&1 ||
    { echo "the ThreadSanitizer build failed: see $logs/build-tsan.log" >&2; exit 2; }
fi

if [ "$load_jobs" -gt 0 ]; then
  setsid bash -c 'while :; do ctest --test-dir "$0" -j "$1" >/dev/null 2>&1; done' "$test_dir" "$load_jobs" &
  load_pid=$!
fi

# One ctest log (run with --output-on-failure) in, one line per failure out: program<TAB>what.
# A failed program names each failed case once, or the sanitizer that spoke, or how it ended.
failures_of() {
  awk '
    /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / {
      cur = ""
      if ($0 ~ /Passed|Not Run|Skipped/) next
      name = $0; sub(/^.*Test +#[0-9]+: /, "", name); sub(/ .*/, "", name)
      # "***Failed", "***Timeout", "Child aborted***Exception:" (a signal or a sanitizer abort)
      status = $0; sub(/^.*Test +#[0-9]+: +[^ ]+ +\.* */, "", status); sub(/ +[0-9.]+ sec.*$/, "", status)
      gsub(/\*+/, " ", status); sub(/:$/, "", status); sub(/^ +/, "", status)
      cur = name; failed[cur] = status; order[++n] = cur; next
    }
    /^The following tests FAILED:/ { cur = ""; next }
    cur == "" { next }
    /\[  FAILED  \] [A-Za-z_][A-Za-z0-9_\/]*\.[A-Za-z0-9_\/]+/ {
      what = $0; sub(/^.*\[  FAILED  \] /, "", what); sub(/[ ,].*$/, "", what); seen(cur, what); next
    }
    /(Address|Leak|Thread|UndefinedBehavior|Memory)Sanitizer/ && /ERROR|WARNING/ {
      what = $0; sub(/^.*(ERROR|WARNING): /, "", what); sub(/Sanitizer.*$/, "Sanitizer", what)
      seen(cur, "[" what " report]"); next
    }
    /runtime error:/ { seen(cur, "[UndefinedBehaviorSanitizer report]"); next }
    function seen(p, w) { if (!((p, w) in said)) { said[p, w] = 1; any[p] = 1; print p "\t" w } }
    END { for (i = 1; i <= n; i++) if (!(order[i] in any)) print order[i] "\t[" failed[order[i]] ", no failed case named]" }
  ' "$1"
}

total=0
report=$logs/failures.tsv
: >"$report"
for phase in $phases; do
  case $phase in
    test) dir=$test_dir label_args=() title="the test build" ;;
    tsan) dir=$tsan_dir label_args=(-L threads) title="the thread tests under ThreadSanitizer" ;;
    *) echo "unknown phase '$phase' (test or tsan)" >&2; exit 2 ;;
  esac
  echo
  echo "== $title, $runs runs"
  for ((i = 1; i <= runs; i++)); do
    log=$logs/$phase-$i.log
    start=$(date +%s)
    ctest --test-dir "$dir" "${label_args[@]}" -j "$jobs" --output-on-failure >"$log" 2>&1
    secs=$(($(date +%s) - start))
    failures_of "$log" | sed "s/^/$phase\t$i\t/" >>"$report"
    failed=$(awk -F'\t' -v p="$phase" -v r="$i" '$1 == p && $2 == r { print $3 }' "$report" | sort -u | wc -l)
    total=$((total + failed))
    summary=$(grep -m1 -E '^[0-9]+% tests passed' "$log" || echo "no summary: see $log")
    echo "run $i: $summary ($((secs / 60)) min $((secs % 60)) s, load $(cut -d' ' -f1 /proc/loadavg))"
  done
  echo "-- failures of $title:"
  if ! awk -F'\t' -v p="$phase" '$1 == p' "$report" | grep -q .; then
    echo "   none"
    continue
  fi
  # program: runs it failed in; then each case (or report) with the number of runs it failed in.
  awk -F'\t' -v p="$phase" -v n="$runs" '
    $1 != p { next }
    { if (!(($3, $2) in run)) { run[$3, $2] = 1; runs[$3]++ } cases[$3, $4]++; if (!(($3, $4) in c)) { c[$3, $4] = 1; list[$3] = list[$3] "\t" $4 } }
    END {
      for (prog in runs) {
        printf "   %s: failed in %d of %d runs\n", prog, runs[prog], n
        k = split(substr(list[prog], 2), names, "\t")
        for (j = 1; j <= k; j++) printf "      %s (%d)\n", names[j], cases[prog, names[j]]
      }
    }' "$report"
done
echo
echo "failed programs over all runs: $total (every failure: $report; logs: $logs)"
[ "$total" -eq 0 ]
