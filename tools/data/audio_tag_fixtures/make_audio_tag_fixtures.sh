#!/usr/bin/env bash
# Makes the three small files the metadata-writer tests tag: a fifth of a second of a 440 Hz tone
# as MP3, AAC in M4A and 16-bit WAV, mono at 22.05 kHz, with no metadata of their own.
# Run from the repository root. Needs the Debian package ffmpeg; the build never runs this.
set -euo pipefail

OUT="tests/data/audio_tags"
mkdir -p "$OUT"
common=(-hide_banner -loglevel error -y -f lavfi -i "sine=frequency=440:sample_rate=22050:duration=0.2"
        -ac 1 -map_metadata -1 -fflags +bitexact -flags:a +bitexact)

ffmpeg "${common[@]}" -c:a libmp3lame -b:a 32k -id3v2_version 0 -write_xing 0 "$OUT/tone.mp3"
ffmpeg "${common[@]}" -c:a aac -b:a 32k "$OUT/tone.m4a"
ffmpeg "${common[@]}" -c:a pcm_s16le "$OUT/tone.wav"
for f in "$OUT"/tone.*; do echo "$f: $(stat -c %s "$f") bytes"; done
