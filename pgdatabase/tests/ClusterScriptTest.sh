#!/bin/bash
# The test cluster script leaves no folder behind when a start fails or is
# stopped half-way. Stand-in server binaries (an initdb that fails, one that
# hangs) make both happen at once, without a real server.
set -u
script=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/qzpgscripttest.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/fail" "$work/hang" "$work/tmp"
chmod 755 "$work" "$work/tmp"
printf '#!/bin/sh\nexit 1\n' >"$work/fail/initdb"
printf '#!/bin/sh\nexec sleep 30\n' >"$work/hang/initdb"
chmod 755 "$work/fail/initdb" "$work/hang/initdb"
status=0

PGBIN=$work/fail TMPDIR=$work/tmp bash "$script" start "$work/env" 2>/dev/null &&
  { echo "a failed initdb reported success"; status=1; }
[ -z "$(ls -A "$work/tmp")" ] || { echo "a failed start left: $(ls -A "$work/tmp")"; status=1; }

rm -rf "${work:?}/tmp/"*
# Stopped as ^C stops it: the whole process group at once.
PGBIN=$work/hang TMPDIR=$work/tmp setsid bash "$script" start "$work/env" 2>/dev/null &
pid=$!
for _ in $(seq 1 200); do [ -e "$work/tmp/"*/initdb.log ] 2>/dev/null && break; sleep 0.05; done
kill -TERM -- "-$pid"; wait "$pid"
[ -z "$(ls -A "$work/tmp")" ] || { echo "a stopped start left: $(ls -A "$work/tmp")"; status=1; }
exit $status
