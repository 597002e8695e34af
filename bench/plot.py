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

sizeof_int = 4

# chart file, operation benchmark, counterpart benchmark, operation label, counterpart label
PAIRS = [
    ("rem-dups", "remDupsBench", "stdUniqueBench", "remDups", "std::unique"),
    ("last-occur-present", "lastOccurBench/present:1", "upperBoundBench/present:1",
     "lastOccur, key present", "std::upper_bound, key present"),
    ("last-occur-absent", "lastOccurBench/present:0", "upperBoundBench/present:0",
     "lastOccur, key absent", "std::upper_bound, key absent"),
    ("left-rotate", "leftRotateBench", "stdRotateBench", "leftRotateby1", "std::rotate"),
    ("max-even-odd", "maxEvenOddBench", "readOnlyBench", "maxEvenOdd",
     "a loop that only reads"),
    ("factorial-digits", "digitsInFactorialBench", "plainDoubleLoopBench",
     "digitsInFactorial", "plain double loop"),
]


def series(results, prefix):
    """(size, nanoseconds per element or per search) for every size of one benchmark.

    Uses the median when the run was repeated, and the single result otherwise.
    """
    points = []
    for run in results["benchmarks"]:
        if run.get("run_type") == "aggregate" and run.get("aggregate_name") != "median":
            continue
        base, _, args = run.get("run_name", run["name"]).partition("/")
        args = args.replace("/manual_time", "")
        if "/present:" in prefix:
            wanted, _, present = prefix.partition("/present:")
            size_text, _, rest = args.partition("/")
            if base != wanted or rest != "present:" + present:
                continue
            size = int(size_text.split(":")[1])
        else:
            if base != prefix:
                continue
            size = int(args)
        if "bytes_per_second" in run:
            per_item = sizeof_int * 1e9 / run["bytes_per_second"]
        else:
            per_item = 1e9 / run["items_per_second"]
        points.append((size, per_item))
    return sorted(points)


def main():
    results = json.load(open(sys.argv[1]))
    out_dir = sys.argv[2]
    for chart, ours, theirs, our_label, label in PAIRS:
        with tempfile.TemporaryDirectory() as work:
            files = []
            for key in (ours, theirs):
                path = os.path.join(work, key.replace("/", "_") + ".dat")
                with open(path, "w") as data:
                    for size, ns in series(results, key):
                        data.write("%d %g\n" % (size, ns))
                files.append(path)
            base = 10 if chart == "factorial-digits" else 2
            unit = "ns per search" if chart.startswith("last-occur") else \
                "ns per factor" if base == 10 else "ns per element"
            script = f"""
set terminal pngcairo size 800,480 noenhanced
set output '{os.path.join(out_dir, chart + ".png")}'
set title '{chart}: {unit} against size'
set logscale x {base}
set format x '{base}^%L'
set xlabel '{"n" if base == 10 else "values in the array"}'
set ylabel '{unit}'
set key bottom right
set yrange [0:*]
plot '{files[0]}' with linespoints title '{our_label}', \\
     '{files[1]}' with linespoints title '{label}'
"""
            subprocess.run(["gnuplot"], input=script.encode(), check=True)


if __name__ == "__main__":
    main()
