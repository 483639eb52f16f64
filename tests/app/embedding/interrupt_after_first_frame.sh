#!/usr/bin/env bash
# Runs the launcher, sends it SIGINT once it has drawn its first frame (as a
# person presses Ctrl-C at a window they see), and ends with its exit code.
# usage: interrupt_after_first_frame.sh LAUNCHER [ARGUMENT...]
set -uo pipefail
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
"$@" 2>"$errors" &
launcher=$!
# A bound of five minutes: the sanitizer build on a loaded two-core machine
# took over a minute to its first frame.
for _ in $(seq 3000); do
  grep -q "first frame drawn" "$errors" && break
  kill -0 "$launcher" 2>/dev/null || break
  sleep 0.1
done
kill -INT "$launcher" 2>/dev/null
wait "$launcher"
code=$?
cat "$errors" >&2
exit "$code"
