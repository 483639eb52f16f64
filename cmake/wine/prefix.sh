#!/usr/bin/env bash
# The Wine prefix shared by one ctest run: "create" makes it afresh (the slow
# first start of Wine happens once here), "end" stops its server and removes it.
# usage: prefix.sh create|end PREFIX
set -euo pipefail
action=$1
export WINEPREFIX=$2 WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
case $action in
  create)
    wineserver -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    mkdir -p "$(dirname "$WINEPREFIX")"
    wine wineboot --init
    wineserver -w
    test -d "$WINEPREFIX/drive_c/windows"
    ;;
  end)
    wineserver -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    ;;
  *)
    echo "usage: prefix.sh create|end PREFIX" >&2
    exit 2
    ;;
esac
