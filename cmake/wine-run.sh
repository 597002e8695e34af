#!/bin/sh
# Runs a Windows program under wine: sh wine-run.sh PREFIX PROGRAM [ARGUMENT...]. PREFIX is a wine
# prefix of the build's own, made on first use under a lock, so that tests started in parallel
# wait for it, and so that wine's messages about making it never reach a program's output.
# WINEDEBUG=-all keeps wine's other messages out too.
prefix=$1
shift
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -e "$prefix/ready" ]; then
    mkdir -p "$prefix"
    flock "$prefix/lock" sh -c '
        [ -e "$WINEPREFIX/ready" ] && exit 0
        /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1
        /usr/lib/wine/wineserver -w
        touch "$WINEPREFIX/ready"'
fi
# wine starts its server on first use, with the standard streams of the program that needed it,
# and the server outlives the program by a few seconds; whoever reads those streams, CTest for
# one, would wait for it. Started here first, with none, it leaves them alone; when one is
# already running this returns at once.
/usr/lib/wine/wineserver </dev/null >/dev/null 2>&1
# Under load, wine has once been seen to end a start at once with an error status and no
# output, before the program ran. Every program run here, a test executable, writes to standard
# output before anything else, so a run that fails without a byte of output is such a start: it
# is started again, at most twice, and says so on standard error. Output still streams through.
scratch=$(mktemp -d)
attempt=1
while :; do
    { /usr/lib/wine/wine64 "$@"; echo $? >"$scratch/status"; } | tee "$scratch/out"
    status=$(cat "$scratch/status")
    if [ "$status" -eq 0 ] || [ -s "$scratch/out" ] || [ $attempt -eq 3 ]; then
        break
    fi
    echo "wine-run: wine ended with status $status before the program wrote anything;" \
        "starting it again" >&2
    attempt=$((attempt + 1))
done
rm -rf "$scratch"
exit "$status"
