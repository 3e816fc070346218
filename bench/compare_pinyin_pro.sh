#!/usr/bin/env bash
# Runs our TextToPinyin and the npm converter pinyin-pro side by side on the same 10,000-character
# lyric (bench/data/pinyin_verse.txt repeated), and reports pinyin-pro's per-syllable accuracy on
# the lyric set and the peers' public cases of tests/util/pinyin/data/ (ours: the pinyin_tests
# accuracy test). Not part of CI: it needs node and npm, and installs the pinned pinyin-pro into a
# temporary folder outside the tree. Prints the load, each round, and last "ratio R": the median
# over the rounds of ours (real time per conversion) over pinyin-pro's.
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
# npm's cache and logs stay in the temporary folder too.
export npm_config_cache="$WORK/npm-cache" npm_config_update_notifier=false
npm install --prefix "$WORK" --ignore-scripts --no-audit --no-fund --silent "pinyin-pro@$PINYIN_PRO_VERSION"
INSTALLED=$(node -e 'console.log(require(process.argv[1]).packages["node_modules/pinyin-pro"].integrity)' \
  "$WORK/package-lock.json")
if [ "$INSTALLED" != "$PINYIN_PRO_INTEGRITY" ]; then
  echo "pinyin-pro $PINYIN_PRO_VERSION has integrity $INSTALLED, expected $PINYIN_PRO_INTEGRITY" >&2
  exit 1
fi

echo "== load: $(uptime)"
# The pair in turns, ROUNDS times (default 3).
ratios=()
for ((round = 1; round <= ${ROUNDS:-3}; round++)); do
  echo "== round $round, ours: TextToPinyin"
  ours_out=$("$BENCH" --benchmark_filter='TextToPinyin' --benchmark_min_time=1)
  echo "$ours_out"
  # Ours in microseconds: the real time of the 10,000-character row, in its printed unit.
  ours_us=$(awk '$1 == "BM_TextToPinyin10000Characters" {
      t = $2 + 0; u = $3
      if (u == "ns") t /= 1000; else if (u == "ms") t *= 1000; else if (u == "s") t *= 1000000
      print t; exit }' <<<"$ours_out")
  echo "== round $round, pinyin-pro $PINYIN_PRO_VERSION"
  peer_out=$(node "$ROOT/bench/pinyin_pro_peer.js" "$WORK/node_modules/pinyin-pro" "$ROOT/bench/data/pinyin_verse.txt" \
    "$ROOT/tests/util/pinyin/data/lyric_readings.tsv" "$ROOT/tests/util/pinyin/data/peer_cases.tsv")
  echo "$peer_out"
  peer_us=$(awk '/^pinyin-pro 10,000 characters:/ { print $4; exit }' <<<"$peer_out")
  if [ -z "$ours_us" ] || [ -z "$peer_us" ] || ! awk -v p="$peer_us" 'BEGIN { exit !(p > 0) }'; then
    echo "round $round: no time from one of the pair (ours '$ours_us', pinyin-pro '$peer_us')" >&2
    exit 1
  fi
  ratio=$(awk -v o="$ours_us" -v p="$peer_us" 'BEGIN { printf "%.4f", o / p }')
  echo "round $round: ours $ours_us us, pinyin-pro $peer_us us, ratio $ratio"
  ratios+=("$ratio")
done
echo "== load: $(uptime)"
printf '%s\n' "${ratios[@]}" | sort -g | awk '{ v[NR] = $1 } END {
  m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
  printf "ratio %.3f\n", m }'
