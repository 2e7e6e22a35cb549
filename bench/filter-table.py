#!/usr/bin/env python3
# The table of bench/filter-table.sh from one or more JSON outputs of kg_bench's filter, one-click
# and peer rows: ours on one core and all, the fastest peer's time less its cost of starting,
# reading and writing (its "none" row, which the bench runs in turn with each command and takes
# off), and the ratio ours / peer.
# usage: bench/filter-table.py RUN.json [MORE.json ...]
import json, sys, re
# Later files' rows replace earlier ones of the same name (a row run again).
byname = {}
# Of repeated rows only their median is taken, under the row's own name.
for path in sys.argv[1:]:
    for r in json.load(open(path))["benchmarks"]:
        if r.get("run_type") == "aggregate":
            if r.get("aggregate_name") != "median":
                continue
            r = dict(r, name=r["run_name"])
        byname[r["name"]] = r
runs = list(byname.values())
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
        tool, *keys = label.split(" ")
        for key in keys:
            peers.setdefault(key, {}).setdefault(tool, {})[mode] = t
base = peers.get("0", {})
# A peer's work under this share of its "none" row is within that row's spread: it is shown as
# such and given no ratio.
NOISE = 0.03
def peer(key, mode):
    best = None
    for tool, times in peers.get(key, {}).items():
        if mode in times and tool in base and mode in base[tool]:
            v = times[mode]  # already less its "none" row, run in turn with it
            if v < NOISE * base[tool][mode]:
                v = None
            if best is None or (v is not None and (best[0] is None or v < best[0])):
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
        shown = "-" if not p else ("%s %s" % (f(p[0]), p[1]) if p[0] is not None else "noise %s" % p[1])
        cells += [f(mine), shown, ("%.2f" % (mine / p[0])) if p and p[0] and mine else "-"]
    name = o["label"].split(" ", 1)[1] if " " in o["label"] else o["label"]
    print("| %s | %s | %s |" % (key, name, " | ".join(cells)))
