#!/bin/bash
# run-sql-test.sh ENVFILE SQLFILE: runs SQLFILE with psql against the cluster
# that ENVFILE (written by tools/pgtestcluster.sh) describes; the first
# failing statement ends the run with a non-zero status and its error.
set -euo pipefail
[ -r "$1" ] || { echo "no cluster environment file $1" >&2; exit 1; }
set -a
. "$1"
set +a
exec psql -X -q -o /dev/null -v ON_ERROR_STOP=1 -f "$2" postgres
