#!/usr/bin/env bash
# Makes src/resources/piano/24.mp3 ... 95.mp3, the sampled keys of the engine's piano (MIDI
# note numbers). Each is 2.5 s of a plucked-string-like tone: six harmonic partials, each
# decaying faster than the one below, after a 5 ms attack; synthesised by FFmpeg's aevalsrc
# and encoded by its MP3 encoder. Run from the repository root. Needs the Debian package
# ffmpeg; the build never runs this.
set -euo pipefail

OUTPUT_DIR="src/resources/piano"
mkdir -p "$OUTPUT_DIR"

for note in $(seq 24 95); do
  freq=$(awk -v n="$note" 'BEGIN { printf "%.6f", 440 * 2 ^ ((n - 69) / 12) }')
  # Partial k: amplitude 1/k^1.5, decay rate 1.2 + 0.9k per second; partials above 18 kHz
  # are left out so high keys do not alias.
  expr=""
  for k in 1 2 3 4 5 6; do
    if awk -v f="$freq" -v k="$k" 'BEGIN { exit !(f * k < 18000) }'; then
      amp=$(awk -v k="$k" 'BEGIN { printf "%.6f", k ^ -1.5 }')
      term="${amp}*exp(-(1.2+0.9*${k})*t)*sin(2*PI*${freq}*${k}*t)"
      expr="${expr:+${expr}+}${term}"
    fi
  done
  ffmpeg -hide_banner -loglevel error -y \
    -f lavfi -i "aevalsrc=0.35*min(1\,t/0.005)*(${expr}):s=44100:d=2.5" \
    -ac 1 -c:a libmp3lame -b:a 48k -map_metadata -1 -fflags +bitexact -flags:a +bitexact \
    "$OUTPUT_DIR/${note}.mp3"
done
du -sh "$OUTPUT_DIR"
