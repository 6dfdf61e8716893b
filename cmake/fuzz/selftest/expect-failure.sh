#!/bin/sh
# expect-failure.sh <pattern> <command> [args]: succeeds only when the
# command fails and its output matches the extended regular expression, so
# that a program that does not start at all does not pass for a refusal.
pattern=$1
shift
out=$("$@" 2>&1)
rc=$?
printf '%s\n' "$out"
if [ "$rc" -eq 0 ]; then
  echo "expect-failure: the command succeeded" >&2
  exit 1
fi
printf '%s\n' "$out" | grep -Eq -- "$pattern" || { echo "expect-failure: no line matches $pattern" >&2; exit 1; }
