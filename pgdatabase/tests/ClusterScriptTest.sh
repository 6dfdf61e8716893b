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

for mode in start start-ext; do
  PGBIN=$work/fail TMPDIR=$work/tmp bash "$script" "$mode" "$work/env" 2>/dev/null &&
    { echo "a failed $mode reported success"; status=1; }
  [ -z "$(ls -A "$work/tmp")" ] || { echo "a failed $mode left: $(ls -A "$work/tmp")"; status=1; }
done

rm -rf "${work:?}/tmp/"*
# Stopped as ^C stops it: the whole process group at once.
PGBIN=$work/hang TMPDIR=$work/tmp setsid bash "$script" start "$work/env" 2>/dev/null &
pid=$!
for _ in $(seq 1 200); do [ -e "$work/tmp/"*/initdb.log ] 2>/dev/null && break; sleep 0.05; done
kill -TERM -- "-$pid"; wait "$pid"
[ -z "$(ls -A "$work/tmp")" ] || { echo "a stopped start left: $(ls -A "$work/tmp")"; status=1; }

# The extension tree, from a checkout that only its owner may read (a home
# folder of mode 700): as root the server runs as another user and must
# still find the stand-ins. Stopping removes the tree with the cluster.
rm -rf "${work:?}/tmp/"*
checkout=$work/checkout
mkdir -p "$checkout/tools" "$checkout/platform"
cp "$script" "$checkout/tools/"
cp -r "$(dirname "$script")/../platform/pgextensions" "$checkout/platform/"
chmod 700 "$checkout"
if TMPDIR=$work/tmp bash "$checkout/tools/pgtestcluster.sh" start-ext "$work/ext.env"; then
  (set -a; . "$work/ext.env"; set +a
   psql -X -q -v ON_ERROR_STOP=1 -c "CREATE EXTENSION lumerispgfdw VERSION '2.0'" \
     -c "ALTER EXTENSION lumerispgfdw UPDATE TO '3.0'" -c "CREATE EXTENSION citext" \
     >/dev/null 2>&1) ||
    { echo "the extension stand-ins cannot be created"; status=1; }
  bash "$checkout/tools/pgtestcluster.sh" stop "$work/ext.env"
else
  echo "start-ext failed"; status=1
fi
[ -z "$(ls -A "$work/tmp")" ] || { echo "a stopped extension cluster left: $(ls -A "$work/tmp")"; status=1; }

# A tree for tests that run initdb and pg_ctl themselves: both beside the
# server; a second tree in the same folder is refused, not laid over it.
bin=$(bash "$script" ext-tree "$work/own") || { echo "ext-tree failed"; status=1; }
for program in postgres initdb pg_ctl; do
  [ -x "$bin/$program" ] || { echo "ext-tree has no $program in '$bin'"; status=1; }
done
bash "$script" ext-tree "$work/own" >/dev/null 2>&1 && { echo "a second ext-tree reported success"; status=1; }
[ ! -e "$(readlink -f "$bin/../lib")/lib" ] || { echo "a second ext-tree wrote into the server's lib folder"; status=1; }
exit $status
