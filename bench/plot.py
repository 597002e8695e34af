#!/usr/bin/env python3
"""Draws one chart per operation, time per element against size, next to its counterpart.

Usage: bench/plot.py results.json FOLDER
Reads Google Benchmark JSON output (--benchmark_out=results.json --benchmark_out_format=json)
and writes <operation>.png into FOLDER, made if need be, with gnuplot.
"""
import json
import os
import subprocess
import sys
import tempfile

sizeof_int = 4

# chart file, operation benchmark, counterpart benchmark, operation label, counterpart label,
# title
PAIRS = [
    ("rem-dups", "remDupsBench", "stdUniqueBench", "remDups", "std::unique",
     "rem-dups: time per value to drop repeats, against std::unique"),
    ("last-occur-present", "lastOccurBench/present:1", "upperBoundBench/present:1",
     "lastOccur, key present", "std::upper_bound, key present",
     "last-occur: time per search for a key that is present"),
    ("last-occur-absent", "lastOccurBench/present:0", "upperBoundBench/present:0",
     "lastOccur, key absent", "std::upper_bound, key absent",
     "last-occur: time per search for a key that is absent"),
    ("left-rotate", "leftRotateBench", "stdRotateBench", "leftRotateby1", "std::rotate",
     "left-rotate: time per value to rotate by one, against std::rotate"),
    ("max-even-odd", "maxEvenOddBench", "readOnlyBench", "maxEvenOdd",
     "a loop that only reads", "max-even-odd: time per value, against a loop that only reads"),
    ("factorial-digits", "digitsInFactorialBench", "plainDoubleLoopBench",
     "digitsInFactorial", "plain double loop",
     "factorial-digits: time per factor of n!, against a plain double sum"),
]


def parse(name):
    """The benchmark's base name and its arguments: the size, and named ones such as present:1.

    Run settings that Google Benchmark appends (iterations:1, repeats:3, manual_time, ...) are
    not arguments and are dropped.
    """
    base, *parts = name.split("/")
    arguments = {}
    for part in parts:
        key, colon, value = part.partition(":")
        if part.isdigit():
            arguments["size"] = part
        elif colon and key not in ("iterations", "repeats", "threads", "min_time"):
            arguments[key] = value
    return base, arguments


def series(results, wanted):
    """(size, nanoseconds per element or per search) for every size of one benchmark.

    `wanted` is a base name, with named arguments after it that must match (lastOccurBench/
    present:1). Uses the median where the run was repeated with aggregates, the median of the
    repetitions where it was repeated without, and the single result otherwise.
    """
    wanted_base, wanted_arguments = parse(wanted)
    medians = {}
    repetitions = {}
    for run in results["benchmarks"]:
        base, arguments = parse(run.get("run_name", run["name"]))
        if base != wanted_base:
            continue
        if any(arguments.get(key) != value for key, value in wanted_arguments.items()):
            continue
        size = int(arguments.get("size", "0"))
        if "bytes_per_second" in run:
            per_item = sizeof_int * 1e9 / run["bytes_per_second"]
        else:
            per_item = 1e9 / run["items_per_second"]
        if run.get("run_type") == "aggregate":
            if run.get("aggregate_name") == "median":
                medians[size] = per_item
        else:
            repetitions.setdefault(size, []).append(per_item)
    for size, values in repetitions.items():
        values.sort()
        medians.setdefault(size, values[len(values) // 2])
    return sorted(medians.items())


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: bench/plot.py results.json FOLDER")
    results = json.load(open(sys.argv[1]))
    out_dir = sys.argv[2]
    # Every series is read before any chart is drawn, so that a result file without them
    # leaves the charts already in the folder as they were.
    charts = []
    for chart, ours, theirs, our_label, label, title in PAIRS:
        data = [series(results, key) for key in (ours, theirs)]
        for key, points in zip((ours, theirs), data):
            if not points:
                sys.exit("bench/plot.py: no results for %s in %s" % (key, sys.argv[1]))
        charts.append((chart, data, our_label, label, title))
    os.makedirs(out_dir, exist_ok=True)
    for chart, data, our_label, label, title in charts:
        with tempfile.TemporaryDirectory() as work:
            files = []
            for index, points in enumerate(data):
                path = os.path.join(work, "%d.dat" % index)
                with open(path, "w") as out:
                    for size, ns in points:
                        out.write("%d %g\n" % (size, ns))
                files.append(path)
            base = 10 if chart == "factorial-digits" else 2
            unit = "ns per search" if chart.startswith("last-occur") else \
                "ns per factor" if base == 10 else "ns per value"
            # The x axis spans the sizes measured, a little wider on each side, so that it
            # neither starts nor ends where there is no data.
            sizes = [size for points in data for size, _ in points]
            low, high = min(sizes) / base ** 0.25, max(sizes) * base ** 0.25
            script = f"""
set terminal pngcairo size 800,520 noenhanced
set output '{os.path.join(out_dir, chart + ".png")}'
set title '{title}'
set logscale x {base}
set format x '{base}^%L'
set xrange [{low:g}:{high:g}]
set xlabel '{"n" if base == 10 else "values in the array"}'
set ylabel '{unit}'
# Above the plot, where it covers no data.
set key outside top center horizontal
set yrange [0:*]
plot '{files[0]}' with linespoints title '{our_label}', \\
     '{files[1]}' with linespoints title '{label}'
"""
            subprocess.run(["gnuplot"], input=script.encode(), check=True)


if __name__ == "__main__":
    main()
