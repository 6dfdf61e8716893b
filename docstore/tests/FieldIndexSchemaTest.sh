#!/bin/bash
# FieldIndexSchemaTest.sh ENVFILE SQLDIR: builds the field-index scripts for
# the schemas "DocIndex" and "DocIndexTmp" as the destination does (the two
# texts joined, the placeholder replaced) and runs FieldIndexSchemaTest.sql
# on the cluster ENVFILE describes.
set -euo pipefail
[ -r "$1" ] || { echo "no cluster environment file $1" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for schema in DocIndex DocIndexTmp; do
  cat "$2/pg_proxy_docindex_init.sql" "$2/pg_project_docindex_version_init.sql" |
    sed "s/__SCHEMA_NAME__/$schema/g" > "$work/$schema.sql"
done
set -a
. "$1"
set +a
exec psql -X -q -o /dev/null -v ON_ERROR_STOP=1 -v "docindex=$work/DocIndex.sql" \
  -v "docindextmp=$work/DocIndexTmp.sql" -f "$(dirname "$0")/FieldIndexSchemaTest.sql" postgres
