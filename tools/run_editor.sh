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

# launch NAME PORT PROGRAM LOG: starts the stand-in unless something answers on its port.
launch() {
  if answers "$2"; then
    echo "$1 already answers on 127.0.0.1:$2"
    return
  fi
  "$3" --port "$2" > "$4" 2>&1 &
  started+=("$!")
  waiting+=("$1|$2|$!|$4")
}

# Both stand-ins start side by side; each start costs a process launch the other need not wait for.
waiting=()
launch "Synthesis stand-in" "$synthesis_port" "$synthesis" "$build/synthesis_standin.log"
launch "REST stand-in" "$rest_port" "$rest" "$build/rest_standin.log"
for w in "${waiting[@]}"; do
  IFS='|' read -r name port pid log <<< "$w"
  up=""
  for _ in $(seq 300); do
    answers "$port" && { up=1; break; }
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$up" ] || { echo "$name did not start; see $log" >&2; exit 1; }
  echo "$name on 127.0.0.1:$port (log: $log)"
done
case $build in
  /*) export ZERLIN_APP_DIR=$build/src ;;
  *) export ZERLIN_APP_DIR=$PWD/$build/src ;;
esac
# One after the other: both write the same settings file.
"$synthesis" --point-editor "$synthesis_port" || exit 1
"$rest" --point-editor "$rest_port" || exit 1
unset ZERLIN_APP_DIR
"$build/src/zerlin"
