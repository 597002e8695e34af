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
exec /usr/lib/wine/wine64 "$@"
