#!/usr/bin/env bash
# Whole-program throughput: rem-dups and last-occur on 10^7 sorted values with repeats, and
# factorial-digits for n = 10^8. Reports wall time, input MB/s and peak resident memory.
# Usage: bench/throughput.sh [folder with the programs]   (default: build/bench, a Release build)
set -euo pipefail
bin=${1:-build/bench}
count=${COUNT:-10000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Sorted values in runs of one or two: each step goes up by 0 or 1 at random.
awk -v n="$count" 'BEGIN { srand(1); printf "%d\n", n; v = -1000000;
    for (i = 0; i < n; i++) { v += int(rand() * 2); printf "%d ", v } printf "\n" }' >"$work/values"
cp "$work/values" "$work/search"
echo 12345 >>"$work/search"
echo "1 100000000" >"$work/factorial"

measure() { # name, input file
    /usr/bin/time -v "$bin/$1" <"$2" >"$work/out" 2>"$work/time"
    local wall rss bytes
    wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time" |
        awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }')
    rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time")
    bytes=$(stat -c %s "$2")
    awk -v name="$1" -v wall="$wall" -v rss="$rss" -v bytes="$bytes" 'BEGIN {
        rate = (wall > 0 && bytes >= 1e6) ? sprintf("%8.1f MB/s", bytes / 1e6 / wall) : "       - MB/s"
        printf "%-17s %6.2f s %s %7.1f MiB peak, input %.1f MB\n",
            name, wall, rate, rss / 1024, bytes / 1e6 }'
}

echo "count = $count values"
measure rem-dups "$work/values"
measure last-occur "$work/search"
measure factorial-digits "$work/factorial"
