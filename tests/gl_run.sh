#!/usr/bin/env bash
# Runs one GL test program: "$@" is the Xvfb runner and the program with its arguments.
# Should LeakSanitizer's tracer still crash (signal 11) in a process that has passed its test and
# is exiting (scripts/test.sh turns off the known cause), only such a run is repeated, at most
# twice. Every other failure, a leak report included, stands.
set -u
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
for attempt in 1 2 3; do
  "$@" >"$out" 2>"$err"
  rc=$?
  cat "$out"
  cat "$err" >&2
  if [ "$rc" -ne 0 ] && [ "$attempt" -lt 3 ] && grep -q '\[  PASSED  \]' "$out" &&
     grep -q 'Tracer caught signal' "$err" && grep -q 'LeakSanitizer has encountered a fatal error' "$err"; then
    echo "gl_run.sh: LeakSanitizer's tracer crashed after the test passed; running it again" >&2
    continue
  fi
  exit "$rc"
done
