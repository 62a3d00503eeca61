#!/usr/bin/env python3
"""Writes statistics_reference.tsv: readings of four groups (with over-range
readings among them) and the figures Python's statistics module gives for the
whole log and for two chart pages. Run from this folder to make it again."""
import random
import statistics

rng = random.Random(23)
GROUPS = [
    # function, unit, decimals, centre, spread
    ("VDC", "V", 4, 1.5, 0.02),
    ("VDC", "mV", 2, 215.0, 40.0),
    ("R/DIODE/BEEP/CAP", "K\u03a9", 3, 10.0, 0.3),
    ("TEMP", "C", 1, -12.0, 8.0),
]
readings = []
ms = 1_700_000_000_000
group = 0
for n in range(1, 251):
    if rng.random() < 0.08:
        group = rng.randrange(len(GROUPS))
    function, unit, decimals, centre, spread = GROUPS[group]
    ms += rng.randrange(300, 700)
    second = (ms // 1000) % 86400
    time = "12/13/26\\%02d:%02d:%02d" % (second // 3600, second // 60 % 60, second % 60)
    if rng.random() < 0.04:
        data, value = ".OL", 400.0
    else:
        value = round(rng.gauss(centre, spread), decimals)
        data = "%.*f" % (decimals, value)
        value = float(data)
    readings.append((function, unit, data, value, n, time, ms))


def figures(rows):
    out = {}
    for r in rows:
        out.setdefault((r[0], r[1]), []).append(r)
    lines = []
    for (function, unit), rs in out.items():
        good = [r for r in rs if r[2] != ".OL"]
        values = [r[3] for r in good]
        lo = min(good, key=lambda r: r[3])  # first of equal minima
        hi = max(good, key=lambda r: r[3])
        lo = next(r for r in good if r[3] == lo[3])
        hi = next(r for r in good if r[3] == hi[3])
        lines.append([function, unit, len(values), repr(statistics.mean(values)),
                      repr(statistics.stdev(values)), repr(lo[3]), lo[4], repr(hi[3]), hi[4],
                      repr(hi[3] - lo[3]), len(rs) - len(good), rs[0][5], rs[-1][5]])
    return lines


with open("statistics_reference.tsv", "w", encoding="utf-8") as f:
    f.write("# R function unit data value number time ms\n")
    for r in readings:
        f.write("\t".join(["R"] + [str(x) if not isinstance(x, float) else repr(x) for x in r]) + "\n")
    f.write("# E first count function unit count mean sd min min_number max max_number p2p over_range "
            "first_time last_time (first 0: the whole log)\n")
    for first, count in ((0, 0), (101, 100), (201, 50)):
        rows = readings if first == 0 else readings[first - 1:first - 1 + count]
        for line in figures(rows):
            f.write("\t".join(["E", str(first), str(count)] + [str(x) for x in line]) + "\n")
