#!/bin/bash
# Runs a command beside a fixed competing load: one busy loop pinned to each
# processor of a list, started before the command and ended after it.
#   busy-cores.sh [--session] <cpu list, as taskset takes it: 12-14 or 9,10,11> <command> [args]
#
# The loops are children of this script, so they share its session and its
# autogroup with the command: the scheduler then weighs every thread of the
# command against every loop. With --session each loop runs in a session of
# its own, as another user's work does, and the scheduler weighs the
# command's session as a whole against each loop.
# Benchmarks run it inside their lane's lock, on the lane's processors:
#   flock /tmp/bench-cores.lock taskset -c 12-14 tools/busy-cores.sh 12-14 <bench>
set -u
session=
if [ "${1:-}" = --session ]; then
  session=setsid
  shift
fi
list=${1:?cpu list}
shift
[ $# -gt 0 ] || { echo "busy-cores.sh: no command given" >&2; exit 2; }

cpus=()
for part in ${list//,/ }; do
  if [[ $part =~ ^([0-9]+)-([0-9]+)$ ]]; then
    for ((c = BASH_REMATCH[1]; c <= BASH_REMATCH[2]; ++c)); do cpus+=("$c"); done
  elif [[ $part =~ ^[0-9]+$ ]]; then
    cpus+=("$part")
  else
    echo "busy-cores.sh: '$part' of '$list' is neither a processor nor a range" >&2
    exit 2
  fi
done

loops=()
stop() {
  [ ${#loops[@]} -gt 0 ] && kill "${loops[@]}" 2>/dev/null
  for pid in "${loops[@]}"; do wait "$pid" 2>/dev/null; done
}
trap stop EXIT
for c in "${cpus[@]}"; do
  $session taskset -c "$c" bash -c 'while :; do :; done' &
  loops+=("$!")
done
"$@"
status=$?
exit "$status"
