#!/usr/bin/env bash
# Every filter id and one-click fix on 6000 x 4000 beside ImageMagick and libvips (the nearest
# operation each has) in one run, on one core and on all; prints a table of times in ms and the
# ratio ours / fastest peer (the peers' cost of starting, reading and writing taken off).
#
# usage: bench/filter-table.sh [BUILD_DIR] [FILTER_REGEX]
# needs: build/bench/kg_bench (cmake --build build --target bench), ImageMagick's convert,
#        libvips' vips (apt-get install libvips-tools), python3
set -euo pipefail
B=${1:-build}
F=${2:-'FilterTable|OneClickTable|PeerTable'}
OUT=${OUT:-/tmp/kg-filter-table}
mkdir -p "$OUT"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)  cores: $(nproc)" >&2
"$B/bench/kg_bench" --benchmark_filter="$F" --benchmark_format=json --benchmark_out="$OUT/run.json" \
  --benchmark_out_format=json > "$OUT/run.txt" 2>&1 || { tail -20 "$OUT/run.txt"; exit 1; }
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
python3 - "$OUT/run.json" <<'PY'
import json, sys, re
runs = json.load(open(sys.argv[1]))["benchmarks"]
ours, peers = {}, {}
for r in runs:
    if r.get("error_occurred"):
        continue
    name, label, t = r["name"], r.get("label", ""), r["real_time"]
    args = [int(a) for a in re.findall(r"/(-?\d+)", name.split("/iterations")[0])]
    mode = "1" if args[-1] == 1 else "N"
    if name.startswith("BM_FilterTable") or name.startswith("BM_OneClickTable"):
        key = label.split(" ")[0] if name.startswith("BM_FilterTable") else "-" + label.split(" ")[1]
        ours.setdefault(key, {"label": label})[mode] = t
    elif name.startswith("BM_PeerTable"):
        tool, key = label.split(" ")
        peers.setdefault(key, {}).setdefault(tool, {})[mode] = t
base = peers.get("0", {})
def peer(key, mode):
    best = None
    for tool, times in peers.get(key, {}).items():
        if mode in times and tool in base and mode in base[tool]:
            v = max(times[mode] - base[tool][mode], 1.0)
            if best is None or v < best[0]:
                best = (v, tool)
    return best
def f(v):
    return "-" if v is None else ("%.0f" % v)
print("| id | filter | ours 1 core | peer 1 core | ratio | ours all | peer all | ratio |")
print("|---|---|---:|---:|---:|---:|---:|---:|")
for key, o in ours.items():
    cells = []
    for mode in ("1", "N"):
        p = peer(key, mode)
        mine = o.get(mode)
        cells += [f(mine), ("%s %s" % (f(p[0]), p[1])) if p else "-",
                  ("%.2f" % (mine / p[0])) if p and mine else "-"]
    name = o["label"].split(" ", 1)[1] if " " in o["label"] else o["label"]
    print("| %s | %s | %s |" % (key, name, " | ".join(cells)))
PY
