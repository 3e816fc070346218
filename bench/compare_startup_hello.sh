#!/usr/bin/env bash
# Start-up and idle memory of the editor against a Qt widgets hello-world (bench/startup_hello.cpp,
# built in the same folder with the same compiler and flags). The editor starts the way `make run`
# starts it: a fresh user of its own, pointed at the local stand-ins. Each start is timed from the
# launch to the exposure of its main window, the editor's home page and the hello-world's main
# window (both programs write the times of their windows' first exposures through the same probe,
# app/first_expose_probe.h; the editor's loading indicator, which comes before its home page, is
# shown as "first window"); 3 s later the home page is idle and RSS and PSS are read.
# ROUNDS (default 9) starts of each, interleaved, after one warm-up start of each that is not
# counted (the editor's first start in a fresh data root sets up its folders and database).
# Prints min and median per side, "ratio R" for memory (median RSS, ours / hello) and, last,
# "ratio R" for the start-up time (median, ours / hello). Needs a display: without one the script
# runs itself again under xvfb-run.
#
#   make build && cmake --build build --target startup_hello && bench/compare_startup_hello.sh [build folder] [rounds]
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:-$ROOT/build}" && pwd)
ROUNDS=${2:-9}
IDLE_SECONDS=${IDLE_SECONDS:-3}
EDITOR=$BUILD/src/zerlin
HELLO=$BUILD/bench/startup_hello
SYNTHESIS=$BUILD/tools/synthesis_standin/zerlin_synthesis_standin
REST=$BUILD/tools/rest_standin/zerlin_rest_standin
for program in "$EDITOR" "$HELLO" "$SYNTHESIS" "$REST"; do
  if [ ! -x "$program" ]; then
    echo "$program not found: run 'make build' and 'cmake --build build --target startup_hello' first" >&2
    exit 1
  fi
done
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" "$0" "$BUILD" "$ROUNDS"
fi

WORK=$(mktemp -d)
started=()
cleanup() {
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${started[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT

# A user of our own, as in the start-up tests: nothing of the real user's is read or changed.
# What the editor keeps beside its executable (the analytics CA bundle) goes to a folder of ours
# too, so the build folder is left as it was.
for dir in home share config cache run zerlin app; do mkdir -p "$WORK/$dir"; done
chmod 700 "$WORK/run"
export HOME=$WORK/home XDG_DATA_HOME=$WORK/share XDG_CONFIG_HOME=$WORK/config XDG_CACHE_HOME=$WORK/cache
export XDG_RUNTIME_DIR=$WORK/run ZERLIN_DATA_ROOT=$WORK/zerlin ZERLIN_APP_DIR=$WORK/app

answers() { bash -c "exec 3<>/dev/tcp/127.0.0.1/$1" 2>/dev/null; }
free_port() { # from $1 upwards
  local port=$1
  while answers "$port"; do port=$((port + 1)); done
  echo "$port"
}
wait_port() {
  for _ in $(seq 300); do
    answers "$1" && return 0
    sleep 0.05
  done
  echo "a stand-in did not start on 127.0.0.1:$1" >&2
  exit 1
}
synthesis_port=$(free_port $((20000 + RANDOM % 20000)))
"$SYNTHESIS" --port "$synthesis_port" >"$WORK/synthesis.log" 2>&1 &
started+=("$!")
wait_port "$synthesis_port"
rest_port=$(free_port $((synthesis_port + 1)))
"$REST" --port "$rest_port" >"$WORK/rest.log" 2>&1 &
started+=("$!")
wait_port "$rest_port"
"$SYNTHESIS" --point-editor "$synthesis_port" >/dev/null
"$REST" --point-editor "$rest_port" >/dev/null

# A pipe nobody writes to: reading it with a time-out waits without starting a process.
exec {pause}<> <(:)
now_ns() { local t=$EPOCHREALTIME; echo "${t/./}000"; }
declare -A times first_times rss pss
# measure KEY PROGRAM WINDOW: one start, timed to the exposure of the window whose object name is
# WINDOW, then memory once idle.
measure() {
  local key=$1 program=$2 main_window=$3 probe=$WORK/probe start first shown pid
  rm -f "$probe"
  start=$(now_ns)
  ZERLIN_FIRST_EXPOSE_FILE=$probe "$program" >>"$WORK/$key.log" 2>&1 &
  pid=$!
  shown=""
  for _ in $(seq 6000); do
    # Builtins only while the program starts: no process of ours competes with it.
    if [ -s "$probe" ]; then
      first=""
      while read -r at name _; do
        [ -n "$first" ] || first=$at
        [ "$name" = "$main_window" ] && { shown=$at; break; }
      done <"$probe"
      [ -n "$shown" ] && break
    fi
    kill -0 "$pid" 2>/dev/null || { echo "$key ended before showing $main_window; see its log:" >&2; tail -n 20 "$WORK/$key.log" >&2; exit 1; }
    read -r -t 0.005 -u "$pause" || true
  done
  [ -n "$shown" ] || { echo "$key showed no $main_window within 30 s:" >&2; cat "$probe" >&2; exit 1; }
  sleep "$IDLE_SECONDS"
  local rss_kb pss_kb
  rss_kb=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")
  pss_kb=$(awk '/^Pss:/ { print $2 }' "/proc/$pid/smaps_rollup")
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  [ -n "${COUNT:-}" ] || return 0
  local ms=$(((shown - start) / 1000000)) first_ms=$(((first - start) / 1000000))
  times[$key]+="$ms "
  first_times[$key]+="$first_ms "
  rss[$key]+="$((rss_kb / 1024)) "
  pss[$key]+="$((pss_kb / 1024)) "
  echo "round $round $key: first window ${first_ms} ms, main window ${ms} ms, RSS $((rss_kb / 1024)) MB, PSS $((pss_kb / 1024)) MB"
}

round=warm-up
EDITOR_WINDOW=zerlin::HomeWidgetClassWindow
HELLO_WINDOW=QMainWindowClassWindow
measure ours "$EDITOR" "$EDITOR_WINDOW"
measure hello "$HELLO" "$HELLO_WINDOW"
COUNT=1
for ((round = 1; round <= ROUNDS; round++)); do
  measure ours "$EDITOR" "$EDITOR_WINDOW"
  measure hello "$HELLO" "$HELLO_WINDOW"
done

stats() { # "min median" of the listed numbers
  tr ' ' '\n' <<<"$1" | grep -v '^$' | sort -n | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; print v[1], m }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "load: $(uptime | sed 's/.*load average: //')"
echo "$ROUNDS rounds; start-up in ms, memory in MB after ${IDLE_SECONDS} s idle (min median)"
read -r oprss_min oprss_med < <(stats "${pss[ours]}")
read -r hpss_min hpss_med < <(stats "${pss[hello]}")
read -r orss_min orss_med < <(stats "${rss[ours]}")
read -r hrss_min hrss_med < <(stats "${rss[hello]}")
read -r otime_min otime_med < <(stats "${times[ours]}")
read -r htime_min htime_med < <(stats "${times[hello]}")
echo "PSS     ours $oprss_min $oprss_med  hello $hpss_min $hpss_med  ratio $(ratio "$oprss_med" "$hpss_med")"
echo "memory  RSS ours $orss_min $orss_med  hello $hrss_min $hrss_med"
echo "ratio $(ratio "$orss_med" "$hrss_med")"
read -r ofirst_min ofirst_med < <(stats "${first_times[ours]}")
echo "first window  ours $ofirst_min $ofirst_med  hello $htime_min $htime_med  ratio $(ratio "$ofirst_med" "$htime_med")"
echo "start-up (main window)  ours $otime_min $otime_med  hello $htime_min $htime_med"
echo "ratio $(ratio "$otime_med" "$htime_med")"
