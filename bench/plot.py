#!/usr/bin/env python3
"""Draws one chart per operation, time per element against size, next to its counterpart.

Usage: bench/plot.py results.json docs/
Reads Google Benchmark JSON output (--benchmark_out=results.json --benchmark_out_format=json)
and writes <operation>.png into the given folder with gnuplot.
"""
import json
import os
import subprocess
import sys
import tempfile

PAIRS = [
    ("rem-dups", "remDupsBench", "stdUniqueBench", "std::unique"),
    ("last-occur-present", "lastOccurBench/present:1", "upperBoundBench/present:1",
     "std::upper_bound, key present"),
    ("last-occur-absent", "lastOccurBench/present:0", "upperBoundBench/present:0",
     "std::upper_bound, key absent"),
    ("left-rotate", "leftRotateBench", "stdRotateBench", "std::rotate"),
    ("max-even-odd", "maxEvenOddBench", "readOnlyBench", "a loop that only reads"),
    ("factorial-digits", "digitsInFactorialBench", "plainDoubleLoopBench",
     "plain double loop"),
]


def series(results, prefix):
    """(size, nanoseconds per element or search) for every run of one benchmark."""
    points = []
    for run in results["benchmarks"]:
        name = run["name"]
        base, _, args = name.partition("/")
        if "/present:" in prefix:
            wanted, _, present = prefix.partition("/present:")
            size_text, _, rest = args.partition("/")
            if base != wanted or rest != "present:" + present:
                continue
            size = int(size_text.split(":")[1])
        else:
            if base != prefix:
                continue
            size = int(args.split("/")[0])
        scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[run["time_unit"]]
        per_item = 1e9 / run["items_per_second"] if "items_per_second" in run else \
            run["real_time"] * scale / size
        if "bytes_per_second" in run:
            per_item = 4e9 / run["bytes_per_second"]
        points.append((size, per_item))
    return sorted(points)


def main():
    results = json.load(open(sys.argv[1]))
    out_dir = sys.argv[2]
    for chart, ours, theirs, label in PAIRS:
        with tempfile.TemporaryDirectory() as work:
            files = []
            for key in (ours, theirs):
                path = os.path.join(work, key.replace("/", "_") + ".dat")
                with open(path, "w") as data:
                    for size, ns in series(results, key):
                        data.write("%d %g\n" % (size, ns))
                files.append(path)
            script = f"""
set terminal pngcairo size 800,480
set output '{os.path.join(out_dir, chart + ".png")}'
set title '{chart}: time per element'
set logscale x 2
set xlabel 'size (values, or n for factorial-digits)'
set ylabel 'ns per element (per search for last-occur)'
set key top left
set yrange [0:*]
plot '{files[0]}' with linespoints title '{chart}', \\
     '{files[1]}' with linespoints title '{label}'
"""
            subprocess.run(["gnuplot"], input=script.encode(), check=True)


if __name__ == "__main__":
    main()
