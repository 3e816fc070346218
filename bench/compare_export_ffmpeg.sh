#!/usr/bin/env bash
# Times our engine's export of the 3-minute, 8-track song of export_bench (the whole process:
# start, graph, mix, encoder) against the ffmpeg command mixing the same 8 signals, panned the
# same, through the same encoder: MP3 at 192 kb/s (libmp3lame) and 16-bit WAV. The 8 signals are
# written to files once beforehand, and both sides read them from there. The runs are interleaved,
# ROUNDS of each (default 5), which side goes first alternating by round; every run must leave its
# file. Prints min and median per side and each format's ratio of medians (ours / ffmpeg), and on
# the last line the worse of the two ratios. Works in a temporary folder it removes. Needs the
# ffmpeg command (tools/setup-deps.sh).
#
#   make bench && bench/compare_export_ffmpeg.sh [path/to/export_bench] [rounds]
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BENCH=${1:-$ROOT/build-bench/bench/export_bench}
ROUNDS=${2:-5}
if [ ! -x "$BENCH" ]; then
  echo "export_bench not found at $BENCH: run 'make bench' first or pass its path" >&2
  exit 1
fi
if ! command -v ffmpeg >/dev/null; then
  echo "the ffmpeg command is missing: run tools/setup-deps.sh" >&2
  exit 1
fi

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
RATE=$("$BENCH" --signals "$WORK" 2>/dev/null | tail -n 1)
SONG=180
TRACKS=8
for ((t = 0; t < TRACKS; t++)); do
  [ -s "$WORK/t$t.wav" ] || { echo "export_bench --signals wrote no $WORK/t$t.wav" >&2; exit 1; }
done

# Track t is panned to t - 4 on the engine's -10..10 scale: the far side loses pan/10, the near
# side stays whole; each 6 s fragment repeats to the end of the song.
inputs=()
graph=""
mix=""
for ((t = 0; t < TRACKS; t++)); do
  inputs+=(-stream_loop -1 -i "$WORK/t$t.wav")
  pan=$((t - 4))
  if ((pan >= 0)); then
    left=$(awk -v p="$pan" 'BEGIN { printf "%.6f", 1 - p / 10 }')
    right=1
  else
    left=1
    right=$(awk -v p="$pan" 'BEGIN { printf "%.6f", 1 + p / 10 }')
  fi
  graph+="[$t:a]pan=stereo|c0=$left*c0|c1=$right*c0[p$t];"
  mix+="[p$t]"
done
graph+="${mix}amix=inputs=$TRACKS:normalize=0:duration=first[m]"

peer() { # output file, codec options...
  local out=$1
  shift
  ffmpeg -hide_banner -loglevel error -nostdin -y "${inputs[@]}" -filter_complex "$graph" -map "[m]" \
    -t "$SONG" -ar "$RATE" "$@" "$out"
}
ours() { "$BENCH" --export "$1" "$2" "$WORK" 2>/dev/null; } # the engine logs every step

now() { date +%s%N; }
declare -A times
run() { # key, output file, command...
  local key=$1 out=$2
  shift 2
  local start end
  rm -f "$out"
  start=$(now)
  "$@"
  end=$(now)
  [ -s "$out" ] || { echo "$key left no file $out" >&2; exit 1; }
  times[$key]+="$(((end - start) / 1000000)) "
}

for ((r = 0; r < ROUNDS; r++)); do
  if ((r % 2 == 0)); then
    run ours_mp3 "$WORK/ours.mp3" ours "$WORK/ours.mp3" 192000
    run ffmpeg_mp3 "$WORK/peer.mp3" peer "$WORK/peer.mp3" -c:a libmp3lame -b:a 192k
    run ours_wav "$WORK/ours.wav" ours "$WORK/ours.wav" 16
    run ffmpeg_wav "$WORK/peer.wav" peer "$WORK/peer.wav" -c:a pcm_s16le
  else
    run ffmpeg_mp3 "$WORK/peer.mp3" peer "$WORK/peer.mp3" -c:a libmp3lame -b:a 192k
    run ours_mp3 "$WORK/ours.mp3" ours "$WORK/ours.mp3" 192000
    run ffmpeg_wav "$WORK/peer.wav" peer "$WORK/peer.wav" -c:a pcm_s16le
    run ours_wav "$WORK/ours.wav" ours "$WORK/ours.wav" 16
  fi
done

stats() { # prints "min median" of the listed milliseconds
  tr ' ' '\n' <<<"$1" | grep -v '^$' | sort -n | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; print v[1], m }'
}

echo "load: $(uptime | sed 's/.*load average: //')"
echo "rate $RATE Hz, $SONG s, $TRACKS tracks, $ROUNDS rounds (ms: min median)"
worst=0
for kind in mp3 wav; do
  read -r omin omed < <(stats "${times[ours_$kind]}")
  read -r pmin pmed < <(stats "${times[ffmpeg_$kind]}")
  ratio=$(awk -v a="$omed" -v b="$pmed" 'BEGIN { printf "%.2f", a / b }')
  echo "$kind  ours $omin $omed  ffmpeg $pmin $pmed  ratio $ratio"
  worst=$(awk -v a="$worst" -v b="$ratio" 'BEGIN { print (b > a) ? b : a }')
done
echo "ratio $worst"
