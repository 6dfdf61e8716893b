-- Run by psql with ON_ERROR_STOP on a cluster that offers the stand-ins; a
-- failed check raises, so psql exits non-zero naming it.
\set ON_ERROR_STOP on
SET client_min_messages = warning;
DROP DATABASE IF EXISTS standins_test;
DROP DATABASE IF EXISTS standins_fresh;
DROP DATABASE IF EXISTS standins_template;
-- Both test databases start from one that holds only the check functions.
CREATE DATABASE standins_template;
\c standins_template
CREATE FUNCTION check_equal(pname text, pgot anyelement, pwanted anyelement) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  IF pgot IS DISTINCT FROM pwanted THEN
    RAISE EXCEPTION 'check "%" failed: got %, wanted %', pname, pgot, pwanted;
  END IF;
END $$;

CREATE FUNCTION check_fails(pname text, pstatement text) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  EXECUTE pstatement;
  RAISE EXCEPTION 'check "%" failed: % succeeded', pname, pstatement;
EXCEPTION WHEN raise_exception OR data_exception THEN
  IF SQLERRM LIKE 'check "%' THEN RAISE; END IF;
END $$;

CREATE FUNCTION plan_of(pquery text) RETURNS text LANGUAGE plpgsql AS $$
DECLARE line text; plan text := '';
BEGIN
  FOR line IN EXECUTE 'EXPLAIN ' || pquery LOOP plan := plan || line || E'\n'; END LOOP;
  RETURN plan;
END $$;
\c postgres
CREATE DATABASE standins_test TEMPLATE standins_template;
CREATE DATABASE standins_fresh TEMPLATE standins_template;
\c standins_test
SET client_min_messages = warning;

-- Every version installs and updates.
CREATE EXTENSION lumerispgrangeoperators VERSION '1.1' CASCADE;
ALTER EXTENSION lumerispgrangeoperators UPDATE TO '2.0';
CREATE EXTENSION lumerispg3doperators VERSION '1.0';
ALTER EXTENSION lumerispg3doperators UPDATE TO '2.0';
CREATE EXTENSION lumerispgfdw VERSION '2.0';
CREATE SERVER lumerispgfdwserver FOREIGN DATA WRAPPER lumerispgfdw;
ALTER EXTENSION lumerispgfdw UPDATE TO '3.0';

-- Conversions and set operations, one case a row.
CREATE TABLE ids(id int4);
INSERT INTO ids VALUES (9), (3), (7), (4), (5), (9), (NULL);
CREATE TABLE spans(lo int4, hi int4);
INSERT INTO spans VALUES (10, 20), (1, 5), (NULL, 30), (4, 6), (NULL, NULL);

SELECT check_equal(name, got, wanted) FROM (VALUES
  ('ids to mix', (SELECT kv_int4_agg(id, 'm') FROM ids), ARRAY[5, x'80000003'::int4, 5, 7, 9]),
  ('ids to ranges', (SELECT kv_int4_agg(id, 'r') FROM ids), ARRAY[3, 5, 7, 7, 9, 9]),
  ('no ids', (SELECT kv_int4_agg(id, 'r') FROM ids WHERE false), '{}'::int4[]),
  ('no ids as mix', (SELECT kv_int4_agg(id, 'm') FROM ids WHERE false), '{}'::int4[]),
  ('spans to ranges', (SELECT kv_int4_agg(lo, hi, 'r') FROM spans), ARRAY[1, 6, 10, 20, 30, 30]),
  ('spans to mix', (SELECT kv_int4_agg(lo, hi, 'm') FROM spans), ARRAY[18, x'80000001'::int4, 6, x'8000000a'::int4, 20, 30]),
  ('mix arrays merged', (SELECT kv_int4_agg('m', m, 'm') FROM (VALUES (ARRAY[2, 1, 2]), (ARRAY[2, 3, 8])) AS t(m)),
     ARRAY[4, x'80000001'::int4, 3, 8]),
  ('mix to ranges', kv_int4setconv_int4('m', ARRAY[5, x'80000003'::int4, 5, 7, 9], 'r'), ARRAY[3, 5, 7, 7, 9, 9]),
  ('mix to list', kv_int4setconv_int4('m', ARRAY[5, x'80000003'::int4, 5, 7, 9], 's'), ARRAY[3, 4, 5, 7, 9]),
  ('mix of ranges after ranges', kv_int4setconv_int4('m', ARRAY[5, 0, x'80000002'::int4, 3, x'80000006'::int4, 6, 9], 's'),
     ARRAY[0, 2, 3, 6, 9]),
  ('list to ranges', kv_int4setconv_int4('s', ARRAY[9, 1, 2, 2, 3], 'r'), ARRAY[1, 3, 9, 9]),
  ('empty mix', kv_int4setconv_int4('m', '{}', 'r'), '{}'::int4[]),
  ('exclusion splits', kv_int4range_exclusion(ARRAY[1, 10, 20, 30], ARRAY[5, 5, 20, 25]), ARRAY[1, 4, 6, 10, 26, 30]),
  ('exclusion of nothing', kv_int4range_exclusion(ARRAY[1, 10], '{}'), ARRAY[1, 10]),
  ('exclusion of all', kv_int4range_exclusion(ARRAY[1, 10], ARRAY[0, 11]), '{}'::int4[]),
  ('intersection', kv_int4range_intersection(ARRAY[1, 10, 20, 30], ARRAY[5, 25]), ARRAY[5, 10, 20, 25]),
  ('leaf spans to ranges', (SELECT kv_int4range_agg(lo, hi) FROM spans), ARRAY[1, 6, 10, 20, 30, 30]),
  ('no leaf spans', (SELECT kv_int4range_agg(lo, hi) FROM spans WHERE false), '{}'::int4[]),
  ('bounded ids to mix', (SELECT kv_int4tomixarray_agg_optimized(id, 10) FROM ids), ARRAY[5, x'80000003'::int4, 5, 7, 9]),
  ('no bounded ids', (SELECT kv_int4tomixarray_agg_optimized(id, 10) FROM ids WHERE false), '{}'::int4[]),
  ('sort keeps repeats', kv_sort_int4(ARRAY[3, 1, 3, 2]), ARRAY[1, 2, 3, 3])
) AS cases(name, got, wanted);

SELECT check_equal(name, got, wanted) FROM (VALUES
  ('inside a range', 4 ^@> ARRAY[3, 5, 9, 9], true),
  ('last of a range', 9 ^@> ARRAY[3, 5, 9, 9], true),
  ('between ranges', 6 ^@> ARRAY[3, 5, 9, 9], false),
  ('in no range', 1 ^@> '{}'::int4[], false)
) AS cases(name, got, wanted);

SELECT check_equal('single of a group', (SELECT kv_agg_keep_single(v) FROM (VALUES (NULL::text), ('a'), ('a')) AS t(v)), 'a');

SELECT check_fails('odd range array', $$SELECT kv_int4setconv_int4('r', ARRAY[1, 2, 3], 's')$$);
SELECT check_fails('mix ending in a range start', $$SELECT kv_int4setconv_int4('m', ARRAY[2, x'80000003'::int4], 'r')$$);
SELECT check_fails('mix range ending below its start', $$SELECT kv_int4setconv_int4('m', ARRAY[2, x'80000003'::int4, 1], 'r')$$);
SELECT check_fails('NULL in a range array', $$SELECT kv_int4setconv_int4('r', ARRAY[1, NULL], 's')$$);
SELECT check_fails('unknown mode', $$SELECT kv_int4setconv_int4('x', ARRAY[1], 'r')$$);
SELECT check_fails('id at the mix bound', $$SELECT kv_int4tomixarray_agg_optimized(id, 9) FROM ids$$);
SELECT check_fails('negative id for a mix', $$SELECT kv_int4tomixarray_agg_optimized(-1, 9)$$);

CREATE TABLE leaves(id int4);
INSERT INTO leaves SELECT generate_series(1, 20000);
CREATE INDEX leaves_gist ON leaves USING gist (id kv_gist_range_int4_opclass);
ANALYZE leaves;
SET enable_seqscan = off;
SELECT check_equal('int4 GiST index used',
  (SELECT count(*) FROM (SELECT 1 FROM leaves WHERE id = 77) AS q), 1::int8);
SELECT check_equal('int4 GiST plan', plan_of('SELECT * FROM leaves WHERE id = 77') LIKE '%leaves_gist%', true);
RESET enable_seqscan;

-- Boxes: 60 bytes of little-endian float4, the centre and half sizes of a
-- 24-byte box, the diagonal of a unit-axis box.
SELECT check_equal('obb size', length(kv_obb(ARRAY[1, 2, 3, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0.5, 1, 2]::float4[])), 60);
SELECT check_equal('obb first value', substring(kv_obb(ARRAY[1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]::float4[]) FROM 1 FOR 4), '\x0000803f'::bytea);
SELECT check_fails('obb of 14 values', $$SELECT kv_obb(ARRAY[1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14]::float4[])$$);
SELECT check_equal('float4 round trip', kv_float4_from_le(kv_float4_le(v), 0), v)
  FROM unnest(ARRAY[0, -1.5, 3.25e-40, 1e30, 'Infinity', '-Infinity']::float4[]) AS v;
SELECT check_equal('aabb centre',
  kv_aabbf_center(kv_float4_le(-1) || kv_float4_le(0) || kv_float4_le(2) || kv_float4_le(3) || kv_float4_le(4) || kv_float4_le(6)),
  ARRAY[1, 2, 4]::float4[]);
SELECT check_equal('aabb half size',
  kv_aabbf_half_size(kv_float4_le(-1) || kv_float4_le(0) || kv_float4_le(2) || kv_float4_le(3) || kv_float4_le(4) || kv_float4_le(6)),
  ARRAY[2, 2, 2]::float4[]);
SELECT check_fails('short aabb', $$SELECT kv_aabbf_center('\x00'::bytea)$$);
SELECT check_equal('obb diagonal',
  kv_obbf_diagonal_squared(kv_obb(ARRAY[9, 9, 9, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0.5, 1, 2]::float4[])), 21::float4);

-- 3.0: what the session query schemas call.
ALTER EXTENSION lumerispgrangeoperators UPDATE TO '3.0';
ALTER EXTENSION lumerispg3doperators UPDATE TO '3.0';
CREATE FUNCTION box6(pvalues float4[]) RETURNS bytea LANGUAGE sql
RETURN (SELECT string_agg(kv_float4_le(v), ''::bytea ORDER BY k) FROM unnest(pvalues) WITH ORDINALITY AS u(v, k));
CREATE TABLE folds(k int, ranges int4[], op int2);
INSERT INTO folds VALUES (1, ARRAY[1, 10], 1), (2, ARRAY[5, 20], 2), (3, ARRAY[7, 7], 3), (4, ARRAY[30, 30], 1);
SELECT check_equal(name, got, wanted) FROM (VALUES
  ('fold by op code', (SELECT kv_int4range_op_agg(ranges, op ORDER BY k) FROM folds), ARRAY[5, 6, 8, 10, 30, 30]),
  ('fold starting with an intersection', (SELECT kv_int4range_op_agg(ranges, op ORDER BY k) FROM folds WHERE k >= 2), ARRAY[30, 30]),
  ('fold of nothing', (SELECT kv_int4range_op_agg(ranges, op) FROM folds WHERE false), '{}'::int4[]),
  ('leaves of mix arrays up to the last leaf',
     (SELECT kv_int4_leaves_agg(m, 8) FROM (VALUES (ARRAY[2, 1, 2]), (ARRAY[4, x'80000006'::int4, 9])) AS t(m)),
     ARRAY[1, 2, 6, 8]),
  ('union', kv_int4range_union(ARRAY[1, 3], ARRAY[4, 6, 9, 9]), ARRAY[1, 6, 9, 9]),
  ('int4 from bytes', kv_int4_array_from_bytea('\x0500000003000080ffffffff'::bytea), ARRAY[5, x'80000003'::int4, -1])
) AS cases(name, got, wanted);
SELECT check_equal(name, got, wanted) FROM (VALUES
  ('range meets set', int4range(4, 6, '[]') ^^@> ARRAY[1, 4], true),
  ('range beside set', int4range(5, 6, '[]') ^^@> ARRAY[1, 4, 7, 9], false),
  ('range against no set', int4range(5, 6, '[]') ^^@> '{}'::int4[], false),
  ('mix meets bits', kv_bitfield_overlaps_mix(kv_int4range_bitfield(ARRAY[3, 5]), ARRAY[2, 1, 4]), true),
  ('mix misses bits', kv_bitfield_overlaps_mix(kv_int4range_bitfield(ARRAY[3, 5]), ARRAY[1, 9]), false),
  ('box inside', box6(ARRAY[1, 1, 1, 2, 2, 2]) ||@>|| kv_aabbf_enlarge(box6(ARRAY[1, 1, 1, 2, 2, 2]), 0), true),
  ('box not inside', box6(ARRAY[0, 1, 1, 2, 2, 2]) ||@>|| box6(ARRAY[1, 1, 1, 2, 2, 2]), false),
  ('boxes touching overlap', box6(ARRAY[0, 0, 0, 1, 1, 1]) ||~~|| box6(ARRAY[1, 0, 0, 2, 1, 1]), true),
  ('boxes apart', box6(ARRAY[0, 0, 0, 1, 1, 1]) ||~~|| kv_aabbf_enlarge(box6(ARRAY[1.5, 0, 0, 2, 1, 1]::float4[]), 0.25), false),
  ('valid box', kv_aabbf_is_valid(box6(ARRAY[0, 0, 0, 0, 1, 1])), true),
  ('inverted box', kv_aabbf_is_valid(box6(ARRAY[1, 0, 0, 0, 1, 1])), false),
  ('NaN box', kv_aabbf_is_valid(box6(ARRAY['NaN', 0, 0, 0, 1, 1]::float4[])), false),
  ('cut box', kv_aabbf_is_valid('\x000000'::bytea), false)
) AS cases(name, got, wanted);
SELECT check_equal('floats from bytes', kv_float4_array_from_bytea(kv_float4_le(1.5) || kv_float4_le(-2)), ARRAY[1.5, -2]::float4[]);
SELECT check_fails('floats from cut bytes', $$SELECT kv_float4_array_from_bytea('\x000000'::bytea)$$);
SELECT check_fails('int4 from cut bytes', $$SELECT kv_int4_array_from_bytea('\x0000'::bytea)$$);
SELECT check_fails('unknown op code', $$SELECT kv_int4range_op_agg(ARRAY[1, 2], 4::int2)$$);

-- The wrapper's server, kept when the database had made it under 2.0, and
-- made on a fresh install.
SELECT check_equal('server kept', (SELECT count(*) FROM pg_foreign_server WHERE srvname = 'lumerispgfdwserver'), 1::int8);
\c standins_fresh
SET client_min_messages = warning;
CREATE EXTENSION lumerispgfdw;
DO $$ BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_foreign_server s JOIN pg_foreign_data_wrapper w ON w.oid = s.srvfdw
                 WHERE s.srvname = 'lumerispgfdwserver' AND w.fdwname = 'lumerispgfdw' AND w.fdwhandler <> 0
                   AND w.fdwvalidator <> 0) THEN
    RAISE EXCEPTION 'check "fresh server with handler and validator" failed';
  END IF;
END $$;

-- Word lists: blanks dropped, the GiST index used for a word query.
DO $$ BEGIN
  IF kv_text_create_word_list_descriptor(regexp_split_to_array(lower(' Red  Box '), '[\s]+', ''))
     IS DISTINCT FROM 'box red'::tsvector THEN
    RAISE EXCEPTION 'check "word list" failed';
  END IF;
END $$;
CREATE TABLE texts(value text COLLATE "C");
INSERT INTO texts SELECT 'word' || k || ' common' FROM generate_series(1, 20000) AS k;
INSERT INTO texts VALUES ('');
CREATE INDEX texts_gist ON texts USING gist
  (kv_text_create_word_list_descriptor(regexp_split_to_array(lower(value), '[\s]+', '')) kv_gist_text_opclass);
ANALYZE texts;
DO $$
DECLARE q text := $q$SELECT * FROM texts WHERE kv_text_create_word_list_descriptor(regexp_split_to_array(lower(value), '[\s]+', '')) @@ 'word77'::tsquery$q$;
        n int8;
BEGIN
  IF plan_of(q) NOT LIKE '%Bitmap Index Scan on texts_gist%' THEN
    RAISE EXCEPTION 'check "word index used" failed: %', plan_of(q);
  END IF;
  EXECUTE 'SELECT count(*) FROM (' || q || ') AS hits' INTO n;
  IF n <> 1 THEN RAISE EXCEPTION 'check "word hits" failed: %', n; END IF;
END $$;

\c postgres
DROP DATABASE standins_test;
DROP DATABASE standins_fresh;
DROP DATABASE standins_template;
