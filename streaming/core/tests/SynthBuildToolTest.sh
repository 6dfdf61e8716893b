#!/bin/bash
# tools/synthbuild/make_db against the test run's cluster: its knobs reach
# the database, and bad arguments are refused before anything is created.
set -u
make_db=$1
envfile=$2
set -a; . "$envfile"; set +a
db=synthbuild_tool_$$
trap 'dropdb --if-exists "$db" 2>/dev/null' EXIT
status=0
check() { # $1: what, $2: expected, $3: SQL
  local got
  got=$(psql -X -At -d "$db" -c "$3" 2>&1)
  [ "$got" = "$2" ] || { echo "$1: '$got', expected '$2'"; status=1; }
}

"$make_db" --db "$db" --geoms 20 --holes 5 --models 3 --materials 6 --visiblers --replace >/dev/null ||
  { echo "make_db failed"; exit 1; }
check "geometries" "16|19" 'SELECT count(*), max(geom_id) FROM "ZeRirAro"."Geometries"'
check "source models with visiblers" "5001,5002" \
  'SELECT string_agg(source_model_id::text, $$,$$ ORDER BY source_model_id) FROM "ZeRirAroGeneration"."SourceModelsVisiblers"'
check "materials (5 missing, 6 short)" "1:15,2:15,3:15,4:15,6:2" \
  'SELECT string_agg(material_build_id || $$:$$ || length(material_data), $$,$$ ORDER BY material_build_id) FROM "ZeRirAro"."Materials"'
check "helpers dropped" "0" "SELECT count(*) FROM pg_namespace WHERE nspname = 'synthbuild_helpers'"

"$make_db" --db "$db" --geoms 3 --holes 0 --id-base 16777216 --replace >/dev/null || { echo "make_db failed"; exit 1; }
check "ids above 2^24" "16777217|16777219|0" \
  'SELECT min(geom_id), max(geom_id), (SELECT count(*) FROM "ZeRirAroGeneration"."SourceModelsVisiblers") FROM "ZeRirAro"."Geometries"'

"$make_db" --db "$db" --geoms 08 --holes 0 --replace >/dev/null || { echo "make_db --geoms 08 failed"; exit 1; }
check "leading zeros are decimal" "8" 'SELECT count(*) FROM "ZeRirAro"."Geometries"'

for args in "--geoms 12x" "--models 0" "--id-base 2147483647 --geoms 1" "--id-base 18446744073709551616 --geoms 1" \
  "--frobnicate"; do
  # shellcheck disable=SC2086
  "$make_db" --db "${db}_bad" $args >/dev/null 2>&1
  rc=$?
  [ $rc -eq 2 ] || { echo "make_db $args: exit $rc, expected 2"; status=1; }
done
"$make_db" --geoms 3 >/dev/null 2>&1 && { echo "make_db without --db succeeded"; status=1; }
[ -z "$(psql -X -At -d postgres -c "SELECT 1 FROM pg_database WHERE datname = '${db}_bad'")" ] ||
  { echo "a refused call created a database"; status=1; }
exit $status
