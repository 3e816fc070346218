#!/usr/bin/env bash
# `make run`: starts the local stand-ins of the synthesis service and of the REST services (each
# unless something already answers on its port), points the editor at them, runs the editor and,
# when it exits, stops the stand-ins this script started (and no other process).
#   tools/run_editor.sh BUILD_DIR SYNTHESIS_PORT REST_PORT
set -u
build=$1
synthesis_port=$2
rest_port=$3
synthesis=$build/tools/synthesis_standin/zerlin_synthesis_standin
rest=$build/tools/rest_standin/zerlin_rest_standin

started=()
stop_started() {
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${started[@]}"; do wait "$pid" 2>/dev/null; done
}
trap stop_started EXIT
trap 'exit 130' INT TERM

answers() { bash -c "exec 3<>/dev/tcp/127.0.0.1/$1" 2>/dev/null; }

# start NAME PORT PROGRAM LOG
start() {
  if answers "$2"; then
    echo "$1 already answers on 127.0.0.1:$2"
    return
  fi
  "$3" --port "$2" > "$4" 2>&1 &
  local pid=$!
  started+=("$pid")
  for _ in $(seq 150); do
    answers "$2" && { echo "$1 on 127.0.0.1:$2 (log: $4)"; return; }
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  echo "$1 did not start; see $4" >&2
  exit 1
}

start "Synthesis stand-in" "$synthesis_port" "$synthesis" "$build/synthesis_standin.log"
start "REST stand-in" "$rest_port" "$rest" "$build/rest_standin.log"
case $build in
  /*) export ZERLIN_APP_DIR=$build/src ;;
  *) export ZERLIN_APP_DIR=$PWD/$build/src ;;
esac
"$synthesis" --point-editor "$synthesis_port" || exit 1
"$rest" --point-editor "$rest_port" || exit 1
unset ZERLIN_APP_DIR
"$build/src/zerlin"
