#!/usr/bin/env bash
# The title-bar decision from the "AppsUseLightTheme" value as Wine's registry
# holds it: 0 (dark apps), 1 (light apps) and absent.
# usage: check_theme.sh RUN PROBE
set -euo pipefail
run=$1 probe=$2
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize'

expect() {
  local output
  output=$("$run" "$probe" theme | tr -d '\r')
  if [[ $output != "$1" ]]; then
    echo "FAILED: expected"
    echo "$1"
    echo "got"
    echo "$output"
    exit 1
  fi
}

"$run" reg add "$key" /v AppsUseLightTheme /t REG_DWORD /d 0 /f >/dev/null
expect $'AppsUseLightTheme=0\ndark mode attribute 1'
"$run" reg add "$key" /v AppsUseLightTheme /t REG_DWORD /d 1 /f >/dev/null
expect $'AppsUseLightTheme=1\ndark mode attribute 0'
"$run" reg delete "$key" /v AppsUseLightTheme /f >/dev/null
expect $'AppsUseLightTheme unreadable\ntitle bar unchanged'
echo "passed"
