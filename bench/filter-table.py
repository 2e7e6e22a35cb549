#!/usr/bin/env python3
# The table of bench/filter-table.sh from JSON outputs of kg_bench's filter, one-click and peer
# rows: ours on one core and all at each vector level a file was run at (its context's
# vector_level), the fastest peer's time less its cost of starting, reading and writing (its "none"
# row, which the bench runs in turn with each command and takes off), the ratio ours / peer at each
# level, and the first level's time over the last's.
# usage: bench/filter-table.py RUN.json [MORE.json ...]
import json, sys, re
# Later files' rows replace earlier ones of the same name and level (a row run again).
byname = {}
levels = []
# Of repeated rows only their median is taken, under the row's own name.
for path in sys.argv[1:]:
    data = json.load(open(path))
    level = data.get("context", {}).get("vector_level", "")
    for r in data["benchmarks"]:
        if r.get("run_type") == "aggregate":
            if r.get("aggregate_name") != "median":
                continue
            r = dict(r, name=r["run_name"])
        if not r["name"].startswith("BM_PeerTable") and level not in levels:
            levels.append(level)
        byname[(level, r["name"])] = r
ours, peers = {}, {}
for (level, name), r in byname.items():
    if r.get("error_occurred"):
        continue
    label, t = r.get("label", ""), r["real_time"]
    args = [int(a) for a in re.findall(r"/(-?\d+)", name.split("/iterations")[0])]
    mode = "1" if args[-1] == 1 else "N"
    if name.startswith("BM_FilterTable") or name.startswith("BM_OneClickTable"):
        key = label.split(" ")[0] if name.startswith("BM_FilterTable") else "-" + label.split(" ")[1]
        ours.setdefault(key, {"label": label})[(level, mode)] = t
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
def ratio(a, b):
    return ("%.2f" % (a / b)) if a and b else "-"
both = len(levels) > 1
head = []
for mode in ("1 core", "all"):
    head += ["%s %s" % (l, mode) for l in levels] + ["peer " + mode] + ["ratio " + l for l in levels]
    if both:
        head.append("%s / %s %s" % (levels[0], levels[-1], mode))
print("| id | filter | " + " | ".join(head) + " |")
print("|---|---|" + "---:|" * len(head))
for key, o in ours.items():
    cells = []
    for mode in ("1", "N"):
        p = peer(key, mode)
        mine = [o.get((l, mode)) for l in levels]
        shown = "-" if not p else ("%s %s" % (f(p[0]), p[1]) if p[0] is not None else "noise %s" % p[1])
        cells += [f(m) for m in mine] + [shown] + [ratio(m, p[0] if p else None) for m in mine]
        if both:
            cells.append(ratio(mine[0], mine[-1]))
    name = o["label"].split(" ", 1)[1] if " " in o["label"] else o["label"]
    print("| %s | %s | %s |" % (key, name, " | ".join(cells)))
# The goals on all cores: at most 0.8 of the fastest peer at every level, the first level under 5 s
# and at most 3 times the last level's time.
if ours:
    print()
    for l in levels:
        over = [k for k, o in ours.items() if (p := peer(k, "N")) and p[0] and o.get((l, "N")) and o[(l, "N")] / p[0] > 0.8]
        print("%s, all cores, over 0.8 of the peer: %s" % (l, ", ".join(over) or "none"))
    if both:
        slow = [k for k, o in ours.items() if (o.get((levels[0], "N")) or 0) >= 5000]
        far = sorted(((o[(levels[0], "N")] / o[(levels[-1], "N")], k) for k, o in ours.items()
                      if o.get((levels[0], "N")) and o.get((levels[-1], "N"))), reverse=True)
        print("%s, all cores, 5 s or more: %s" % (levels[0], ", ".join(slow) or "none"))
        print("%s over %s, all cores, the largest: %s" % (levels[0], levels[-1],
              ", ".join("%s %.2f" % (k, r) for r, k in far[:5]) or "none"))
