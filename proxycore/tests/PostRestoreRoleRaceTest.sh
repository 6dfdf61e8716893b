#!/bin/bash
# Two builds restored at the same time on a server without the
# "directoryusers" group: both find it missing, and the second CREATE ROLE
# waits for the first and then meets its row. The post-restore script's first
# statement must take that as done. Runs that statement, cut from the script
# itself, while another session holds an uncommitted CREATE ROLE of the group.
#   PostRestoreRoleRaceTest.sh <pgtestcluster.sh> <pg_proxy_postrestore.sql>
set -euo pipefail
cluster=$1 script=$2
work=$(mktemp -d)
trap 'bash "$cluster" stop "$work/env" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
sed -n '1,/^END \$\$;/p' "$script" > "$work/first.sql"
grep -q 'CREATE ROLE directoryusers' "$work/first.sql" || { echo "the script no longer starts with the group"; exit 1; }
bash "$cluster" start "$work/env" >/dev/null
set -a; . "$work/env"; set +a
sql() { psql -h "$PGHOST" -p "$PGPORT" -U "$PGUSER" -d postgres -qAtX -v ON_ERROR_STOP=1 "$@"; }
# The other restore: creates the group, holds its transaction open for 2 s.
sql -c "BEGIN" -c "CREATE ROLE directoryusers NOLOGIN INHERIT" -c "SELECT pg_sleep(2)" -c "COMMIT" >/dev/null &
other=$!
for _ in $(seq 1 100); do
  [ "$(sql -c "SELECT count(*) FROM pg_stat_activity WHERE query LIKE 'SELECT pg_sleep(2)%'")" = 1 ] && break
  sleep 0.05
done
status=0
sql -f "$work/first.sql" >/dev/null 2>"$work/err" || { echo "the post-restore script failed:"; cat "$work/err"; status=1; }
wait "$other" || { echo "the other session failed"; status=1; }
[ "$(sql -c "SELECT count(*) FROM pg_roles WHERE rolname = 'directoryusers'")" = 1 ] || { echo "no group"; status=1; }
exit $status
