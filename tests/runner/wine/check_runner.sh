#!/usr/bin/env bash
# Runs the host program under Wine with the stub engine as its app module and
# checks what the stub saw.
# usage: check_runner.sh RUN STAGE RUNS CASE
#   CASE: start-96, start-144, no-controller, no-engine, no-view,
#         module-beside-program-only
set -euo pipefail
run=$1 stage=$2 runs=$3 case=$4
dir=$runs/$case
rm -rf "$dir"
mkdir -p "$dir"
log=$dir/stub.log
export ZM_STUB_LOG="Z:${log//\//\\}"
unset ZM_STUB_MODE ZM_STUB_DPI
program=$stage/zomel_vpn.exe
cwd=$stage
dpi=96
case $case in
  start-96) ;;
  start-144) dpi=144 ;;
  no-controller | no-engine | no-view) export ZM_STUB_MODE=$case ;;
  module-beside-program-only)
    # Started from the folder holding data/app.so, but the program itself
    # lies elsewhere: the module must not be taken from the current folder.
    mkdir -p "$dir/elsewhere"
    cp "$program" "$dir/elsewhere/"
    program=$dir/elsewhere/zomel_vpn.exe
    ;;
  *) echo "unknown case $case" >&2; exit 2 ;;
esac
export ZM_STUB_DPI=$dpi

set +e
"$run" --cwd "$cwd" "$program" "with blanks" "" "中文参数" "last"
code=$?
set -e

fail() {
  echo "FAILED: $*"
  echo "--- stub log"
  cat "$log" 2>/dev/null || echo "(none)"
  exit 1
}
expect_code() { [[ $code == "$1" ]] || fail "exit code $code, expected $1"; }
has() { grep -qxF -- "$1" "$log" || fail "missing line: $1"; }
lacks() { ! grep -q -- "$1" "$log" 2>/dev/null || fail "unexpected line: $1"; }
in_order() {
  local last=0 n line
  for line in "$@"; do
    n=$(grep -nxF -- "$line" "$log" | head -1 | cut -d: -f1)
    [[ -n $n && $n -gt $last ]] || fail "missing or out of order: $line"
    last=$n
  done
}
field() { grep -m1 "^$1 " "$log" | cut -d' ' -f"$2"; }

case $case in
  start-*)
    expect_code 0
    winstage="Z:${stage//\//\\}"
    in_order "table" "dpi $dpi" "data $winstage\\data" "module $winstage\\data\\app.so" \
      "icu $winstage\\data\\icudtl.dat" "assets $winstage\\data\\assets" "entry (none)" "arguments 4" \
      "argument [with blanks]" "argument []" "argument [中文参数]" "argument [last]" \
      "registrar ZmSecureStoragePlugin" "publish ZmSecureStoragePlugin 1 1" \
      "registrar ZmLocalAuthPlugin" "publish ZmLocalAuthPlugin 1 1" \
      "registrar ZmUrlLauncherPlugin" "publish ZmUrlLauncherPlugin 1 1" \
      "registrar ZmSharePlugin" "publish ZmSharePlugin 1 1" \
      "next frame callback visible=0" "redraw" "frame drawn visible=0" "after frame visible=1" \
      "destroy host-window-alive=1 offered=1"
    # The view is created with the client area's size and fills it.
    width=$(field create 2) height=$(field create 3)
    [[ "$(field client 2) $(field client 3)" == "$width $height" ]] || fail "view not created with the client size"
    [[ "$(field child 2) $(field child 3)" == "$width $height" ]] || fail "view does not fill the client area"
    grep -q "^child .* embedded=1 child-style=1" "$log" || fail "view not embedded as a child"
    # Placement: (10, 10) and 440 x 860 scaled by DPI / 96, kept in the work area.
    read -r left top right bottom <<<"$(grep -m1 '^work ' "$log" | cut -d' ' -f2-)"
    x=$((10 * dpi / 96)) y=$((10 * dpi / 96)) w=$((440 * dpi / 96)) h=$((860 * dpi / 96))
    ((x < left)) && x=$left
    ((y < top)) && y=$top
    ((right - x > 0 && w > right - x)) && w=$((right - x))
    ((bottom - y > 0 && h > bottom - y)) && h=$((bottom - y))
    has "window $x $y $w $h"
    ;;
  no-controller | no-engine | no-view)
    expect_code 1
    grep -q "^create " "$log" || fail "no view requested"
    lacks "^registrar "
    lacks "^next frame"
    lacks "visible=1"
    if [[ $case != no-controller ]]; then grep -q "^destroy " "$log" || fail "controller not destroyed"; fi
    ;;
  module-beside-program-only)
    expect_code 1
    [[ ! -s $log ]] || fail "the app module was loaded from the current folder"
    ;;
esac
echo "passed: $case"
