#!/usr/bin/env bash
# Runs our TextToPinyin and the npm converter pinyin-pro side by side on the same 10,000-character
# lyric (bench/data/pinyin_verse.txt repeated), and reports pinyin-pro's per-syllable accuracy on
# the lyric set and the peers' public cases of tests/util/pinyin/data/ (ours: the pinyin_tests
# accuracy test). Not part of CI: it needs node and npm, and installs the pinned pinyin-pro into a
# temporary folder outside the tree.
#
#   make bench && bench/compare_pinyin_pro.sh [path/to/pinyin_bench]
set -euo pipefail

PINYIN_PRO_VERSION=3.29.5
PINYIN_PRO_INTEGRITY="sha512-Fk5YoRmtdHqJWqAuzYVG/NzvzeCbaG+ZEwbY6Nbps3QAIrvQQEtcm49frcyCM8i2b5najnzPDtYqrHRYTTiuwQ=="

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BENCH=${1:-$ROOT/build-bench/bench/pinyin_bench}
if [ ! -x "$BENCH" ]; then
  echo "pinyin_bench not found at $BENCH: run 'make bench' first or pass its path" >&2
  exit 1
fi

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
npm install --prefix "$WORK" --ignore-scripts --no-audit --no-fund --silent "pinyin-pro@$PINYIN_PRO_VERSION"
INSTALLED=$(node -e 'console.log(require(process.argv[1]).packages["node_modules/pinyin-pro"].integrity)' \
  "$WORK/package-lock.json")
if [ "$INSTALLED" != "$PINYIN_PRO_INTEGRITY" ]; then
  echo "pinyin-pro $PINYIN_PRO_VERSION has integrity $INSTALLED, expected $PINYIN_PRO_INTEGRITY" >&2
  exit 1
fi

echo "== ours: TextToPinyin"
"$BENCH" --benchmark_filter='TextToPinyin' --benchmark_min_time=1
echo "== pinyin-pro $PINYIN_PRO_VERSION"
node "$ROOT/bench/pinyin_pro_peer.js" "$WORK/node_modules/pinyin-pro" "$ROOT/bench/data/pinyin_verse.txt" \
  "$ROOT/tests/util/pinyin/data/lyric_readings.tsv" "$ROOT/tests/util/pinyin/data/peer_cases.tsv"
