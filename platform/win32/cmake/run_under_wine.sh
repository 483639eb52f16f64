#!/bin/sh
# Runs one Win32 test program under Wine with the given prefix.
#   run_under_wine.sh init <prefix>      fresh prefix (removes an old one)
#   run_under_wine.sh run <prefix> <exe> run a program, exit with its code
#   run_under_wine.sh stop <prefix>      stop the prefix's wine server
set -eu
mode=$1
WINEPREFIX=$2
WINEDEBUG=-all
WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
case "$mode" in
init)
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    wineboot --init >/dev/null 2>&1
    wineserver -w
    ;;
run)
    exec xvfb-run -a wine "$3"
    ;;
stop)
    wineserver -k >/dev/null 2>&1 || true
    ;;
esac
