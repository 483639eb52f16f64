#!/usr/bin/env bash
# Runs one Windows program under Wine, in the prefix named by WINEPREFIX, with
# a display of its own (Xvfb), and exits with the program's exit code.
# usage: run.sh [--cwd DIR] PROGRAM [ARGUMENT...]
set -euo pipefail
if [[ ${1-} == --cwd ]]; then
  cd "$2"
  shift 2
fi
: "${WINEPREFIX:?WINEPREFIX must name the Wine prefix}"
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
exec xvfb-run -a -s "-screen 0 1920x1080x24" wine "$@"
