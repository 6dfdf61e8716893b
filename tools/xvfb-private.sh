#!/bin/bash
# Runs a command on a private Xvfb server:
#   xvfb-private.sh [--screen WxHxDEPTH] <command> [args]
# (the screen is 640x480x24 unless told).
#
# The server picks its own display number (-displayfd) and tells it once it
# accepts clients. xvfb-run -a instead guesses a free number from the lock
# files and starts the server afterwards, so tests started in parallel may
# pick the same one: the loser then talks to the winner's server, without
# its cookie, and aborts before its first line runs.
set -u
screen=640x480x24
if [ "${1:-}" = --screen ]; then
  screen=${2:?screen size}
  shift 2
fi
dir=$(mktemp -d) || exit 1
Xvfb -displayfd 3 -nolisten tcp -screen 0 "$screen" 3>"$dir/display" >"$dir/log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$dir"' EXIT
for _ in $(seq 1 600); do
  [ -s "$dir/display" ] && break
  if ! kill -0 "$server" 2>/dev/null; then
    cat "$dir/log" >&2
    exit 1
  fi
  sleep 0.05
done
display=$(head -n 1 "$dir/display")
if [ -z "$display" ]; then
  echo "Xvfb gave no display" >&2
  cat "$dir/log" >&2
  exit 1
fi
DISPLAY=":$display" XAUTHORITY=/dev/null "$@"
status=$?
exit "$status"
