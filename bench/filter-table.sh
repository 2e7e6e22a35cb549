#!/usr/bin/env bash
# Every filter id and one-click fix on 6000 x 4000 beside ImageMagick and libvips (the nearest
# operation each has) in one run, on one core and on all, ours at each vector level asked for;
# prints a table of times in ms, the ratio ours / fastest peer at each level (the peers' cost of
# starting, reading and writing taken off), and plain's time over the widest level's.
#
# usage: [REPS=N] [LEVELS="plain avx2"] [PEERS=REGEX] bench/filter-table.sh [BUILD_DIR] [OURS_REGEX]
#   LEVELS      the vector levels ours run at (KG_VECTOR_LEVEL), each within the processor's: the
#               table names the level each run took; default both plain and avx2
#   OURS_REGEX  our rows, run at each level (default 'FilterTable|OneClickTable')
#   PEERS       the peers' rows, run once (default 'PeerTable'; empty for none)
# needs: build/bench/kg_bench (cmake --build build --target bench), ImageMagick's convert,
#        libvips' vips (apt-get install libvips-tools), python3
set -euo pipefail
B=${1:-build}
F=${2:-'FilterTable|OneClickTable'}
LEVELS=${LEVELS:-plain avx2}
PEERS=${PEERS-PeerTable}
OUT=${OUT:-/tmp/kg-filter-table}
mkdir -p "$OUT"
rm -f "$OUT"/run-*.json "$OUT"/peers.json
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)  cores: $(nproc)" >&2
# REPS=N runs every row N times and takes the median of each (ours and the peers' alike): on a
# machine whose cores are shared, one run can be far off.
REPEAT=()
if [ "${REPS:-1}" -gt 1 ]; then REPEAT=(--benchmark_repetitions="$REPS" --benchmark_report_aggregates_only=true); fi
run() {  # OUTPUT_NAME FILTER [ENV...]
  local name=$1 filter=$2
  shift 2
  env "$@" "$B/bench/kg_bench" --benchmark_filter="$filter" "${REPEAT[@]}" --benchmark_format=json \
    --benchmark_out="$OUT/$name.json" --benchmark_out_format=json > "$OUT/$name.txt" 2>&1 ||
    { tail -20 "$OUT/$name.txt"; exit 1; }
}
files=()
for level in $LEVELS; do
  run "run-$level" "$F" KG_VECTOR_LEVEL="$level"
  files+=("$OUT/run-$level.json")
done
if [ -n "$PEERS" ]; then
  run peers "$PEERS"
  files+=("$OUT/peers.json")
fi
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
python3 "$(dirname "$0")/filter-table.py" "${files[@]}"
