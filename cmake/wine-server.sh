#!/bin/sh
# Starts or stops the one wine server that every test of a Windows build runs under:
# sh wine-server.sh start|stop PREFIX. CTest runs these as the setup and cleanup of the fixture
# that each test requires.
#
# Left to itself, wine starts a server, and with it its service processes, for the first program
# that needs them, and ends them a few seconds after the last program has gone. Whatever wine
# starts inherits the standard streams of the program it was started for, and CTest waits for a
# test's streams to close: a server or a service started by one test, outliving it, keeps that
# test running until its time limit. Started here, with no streams of CTest's, and kept until
# the run ends, none of them is started during the run.
set -e
action=$1
prefix=$2
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
server=/usr/lib/wine/wineserver
# Whatever the build left running (making the prefix, listing the tests) goes first.
"$server" -k >/dev/null 2>&1 || true
"$server" -w
case $action in
start)
    # Makes the prefix if the build did not, with a server of its own, ended again at once.
    sh "$(dirname "$0")/wine-run.sh" "$prefix" cmd /c exit </dev/null >/dev/null 2>&1
    "$server" -k >/dev/null 2>&1 || true
    "$server" -w
    # Persistent until stopped; then one program starts the services.
    "$server" -p </dev/null >/dev/null 2>&1
    /usr/lib/wine/wine64 cmd /c exit </dev/null >/dev/null 2>&1
    ;;
stop) ;;
*)
    echo "usage: sh wine-server.sh start|stop PREFIX" >&2
    exit 2
    ;;
esac
