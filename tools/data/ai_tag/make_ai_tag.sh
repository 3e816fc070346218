#!/usr/bin/env bash
# Makes src/resources/extra/ai_tag_audio.mp3, the spoken tag a labelled export starts with:
# a short Mandarin sentence spoken by eSpeak NG, encoded as a small mono MP3 by FFmpeg.
# Run from the repository root. Needs the Debian packages espeak-ng and ffmpeg; the build
# never runs this.
set -euo pipefail

TEXT="本内容由AI生成"
OUTPUT="src/resources/extra/ai_tag_audio.mp3"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

espeak-ng -v cmn -s 150 -w "$work/tag.wav" "$TEXT"
mkdir -p "$(dirname "$OUTPUT")"
ffmpeg -hide_banner -loglevel error -y -i "$work/tag.wav" -ac 1 -ar 22050 -c:a libmp3lame -b:a 32k \
  -map_metadata -1 -fflags +bitexact -flags:a +bitexact "$OUTPUT"
echo "$OUTPUT: $(stat -c %s "$OUTPUT") bytes"
