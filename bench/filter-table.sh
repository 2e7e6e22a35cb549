#!/usr/bin/env bash
# Every filter id and one-click fix on 6000 x 4000 beside ImageMagick and libvips (the nearest
# operation each has) in one run, on one core and on all; prints a table of times in ms and the
# ratio ours / fastest peer (the peers' cost of starting, reading and writing taken off).
#
# usage: [REPS=N] bench/filter-table.sh [BUILD_DIR] [FILTER_REGEX]
# needs: build/bench/kg_bench (cmake --build build --target bench), ImageMagick's convert,
#        libvips' vips (apt-get install libvips-tools), python3
set -euo pipefail
B=${1:-build}
F=${2:-'FilterTable|OneClickTable|PeerTable'}
OUT=${OUT:-/tmp/kg-filter-table}
mkdir -p "$OUT"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)  cores: $(nproc)" >&2
# REPS=N runs every row N times and takes the median of each (ours and the peers' alike): on a
# machine whose cores are shared, one run can be far off.
REPEAT=()
if [ "${REPS:-1}" -gt 1 ]; then REPEAT=(--benchmark_repetitions="$REPS" --benchmark_report_aggregates_only=true); fi
"$B/bench/kg_bench" --benchmark_filter="$F" "${REPEAT[@]}" --benchmark_format=json --benchmark_out="$OUT/run.json" \
  --benchmark_out_format=json > "$OUT/run.txt" 2>&1 || { tail -20 "$OUT/run.txt"; exit 1; }
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
python3 "$(dirname "$0")/filter-table.py" "$OUT/run.json"
