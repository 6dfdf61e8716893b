-- The field-index schema on a real server: psql stops at the first check
-- that raises.
\set ON_ERROR_STOP on
SET client_min_messages = warning;
DROP DATABASE IF EXISTS fieldindex_test;
CREATE DATABASE fieldindex_test;
\c fieldindex_test
SET client_min_messages = warning;
CREATE EXTENSION lumerispgfdw;

CREATE FUNCTION check_true(pname text, pok boolean) RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  IF pok IS DISTINCT FROM true THEN RAISE EXCEPTION 'check "%" failed', pname; END IF;
END $$;

\i :docindex
CREATE TABLE "DocIndex"."_Keyword_1" (LIKE "DocIndex"."FieldKeyword" INCLUDING ALL,
  CONSTRAINT "_Keyword_1_fieldid_check" CHECK (fieldid = 1)) INHERITS ("DocIndex"."FieldKeyword");
INSERT INTO "DocIndex"."_Keyword_1" VALUES (5, 0, 1, 'k');

-- A new index beside the current one leaves it alone.
\i :docindextmp
SELECT check_true('tmp leaves DocIndex', (SELECT count(*) FROM "DocIndex"."_Keyword_1") = 1);
SELECT check_true('version row', (SELECT major = 7 AND minor = 0 FROM "DocIndexTmp"."Version"));
SELECT check_true('index info row', (SELECT lastseq = 0 AND mapping::text = '{}' FROM "DocIndexTmp"."IndexInfo"));

-- Rebuilding the current index drops its child tables.
\i :docindex
SELECT check_true('child table dropped', to_regclass('"DocIndex"."_Keyword_1"') IS NULL);
SELECT check_true('tmp still there', to_regclass('"DocIndexTmp"."DocId"') IS NOT NULL);

DO $$ BEGIN
  INSERT INTO "DocIndex"."IndexInfo" VALUES (2, 0, '{}', 0, 0);
  RAISE EXCEPTION 'check "second IndexInfo row" failed';
EXCEPTION WHEN check_violation OR unique_violation THEN NULL;
END $$;
DO $$ BEGIN
  INSERT INTO "DocIndex"."IndexInfo" VALUES (1, 0, '{}', 0, 0);
  RAISE EXCEPTION 'check "duplicate IndexInfo row" failed';
EXCEPTION WHEN unique_violation THEN NULL;
END $$;

-- Text statistics: too many values, a value too long, a NULL.
INSERT INTO "DocIndex"."FieldText" (docid, nestedgrp, fieldid, value)
  SELECT k, 0, 1, 'v' || k FROM generate_series(1, 10001) AS k;
INSERT INTO "DocIndex"."FieldText" VALUES (1, 0, 2, 'b'), (2, 0, 2, repeat('x', 101));
INSERT INTO "DocIndex"."FieldText" VALUES (1, 0, 3, 'b'), (2, 0, 3, 'a'), (3, 0, 3, 'a'), (4, 0, 3, NULL);
INSERT INTO "DocIndex"."FieldText" VALUES (1, 0, 4, repeat('x', 100));
SELECT check_true(name, got::jsonb = wanted::jsonb) FROM (VALUES
  ('too many values', "DocIndex".computeTextFieldStats(1, 10000, 100),
     '{"values": [], "toomanyvalues": true, "valuetoolong": false, "hasnull": false}'),
  ('value too long', "DocIndex".computeTextFieldStats(2, 10000, 100),
     '{"values": [], "toomanyvalues": false, "valuetoolong": true, "hasnull": false}'),
  ('values and null', "DocIndex".computeTextFieldStats(3, 10000, 100),
     '{"values": ["a", "b"], "toomanyvalues": false, "valuetoolong": false, "hasnull": true}'),
  ('longest kept', "DocIndex".computeTextFieldStats(4, 10000, 100),
     json_build_object('values', json_build_array(repeat('x', 100)), 'toomanyvalues', false,
                       'valuetoolong', false, 'hasnull', false)::text),
  ('empty integer field', "DocIndex".computeIntegerTypeFieldStats(9),
     '{"min": null, "max": null, "hasnull": false}')
) AS cases(name, got, wanted);

INSERT INTO "DocIndex"."FieldInteger" VALUES (1, 0, 5, 3, 5), (2, 0, 5, -2, -2), (3, 0, 5, NULL, 9);
SELECT check_true('integer stats', "DocIndex".computeIntegerTypeFieldStats(5)::jsonb
                  = '{"min": -2, "max": 9, "hasnull": true}');

-- A field's rows in its child table count, beside any in the master.
CREATE TABLE "DocIndex"."_Integer_7" (LIKE "DocIndex"."FieldInteger" INCLUDING ALL,
  CONSTRAINT "_Integer_7_fieldid_check" CHECK (fieldid = 7)) INHERITS ("DocIndex"."FieldInteger");
CREATE TABLE "DocIndex"."_Text_7" (LIKE "DocIndex"."FieldText" INCLUDING ALL,
  CONSTRAINT "_Text_7_fieldid_check" CHECK (fieldid = 7)) INHERITS ("DocIndex"."FieldText");
INSERT INTO "DocIndex"."_Integer_7" VALUES (1, 0, 7, 4, 8), (2, 0, 7, 1, 2);
INSERT INTO "DocIndex"."FieldInteger" VALUES (3, 0, 7, 0, 0);
INSERT INTO "DocIndex"."_Text_7" VALUES (1, 0, 7, 'y'), (2, 0, 7, 'x');
SELECT check_true('child table stats', "DocIndex".computeIntegerTypeFieldStats(7)::jsonb
                  = '{"min": 0, "max": 8, "hasnull": false}'
  AND "DocIndex".computeTextFieldStats(7, 10000, 100)::jsonb
      = '{"values": ["x", "y"], "toomanyvalues": false, "valuetoolong": false, "hasnull": false}');
DROP TABLE "DocIndex"."_Integer_7", "DocIndex"."_Text_7";
DELETE FROM "DocIndex"."FieldInteger" WHERE fieldid = 7;

-- Statistics view from the mapping, and the index report.
UPDATE "DocIndex"."IndexInfo" SET mapping = '{"mapping": {"entries": [
  {"fieldid": 3, "name": "t", "type": "text"}, {"fieldid": 5, "name": "i", "type": "integer"},
  {"fieldid": 6, "name": "k", "type": "keyword"}]}}';
REFRESH MATERIALIZED VIEW "DocIndex"."FieldStats";
SELECT check_true('field stats', (SELECT array_agg(fieldid || name || type || "case"::jsonb::text ORDER BY fieldid)
  FROM "DocIndex"."FieldStats") = ARRAY[
  '3ttext{"values": ["a", "b"], "hasnull": true, "valuetoolong": false, "toomanyvalues": false}',
  '5iinteger{"max": 9, "min": -2, "hasnull": true}', '6kkeyword{}']);
INSERT INTO "DocIndex"."DocData" VALUES (1, '\x0102'), (2, '\x01');
SELECT check_true('statistics', (SELECT (s->'doc_data'->>'avg')::numeric = 1.5 AND s->'doc_data'->>'sum' = '3'
  AND s->'field'->0->>'id' = '1' AND (s->'field_total'->>'count')::int = 10001 + 2 + 4 + 1 + 3
  AND s->'type'->'integer'->>'count' = '3' FROM "DocIndex"."IndexStatistics" AS v(s)));

-- A batch 10..20 replaced "a" (5 becomes 12): 5 goes everywhere, 12 stays.
TRUNCATE "DocIndex"."FieldAll", "DocIndex"."FieldText", "DocIndex"."FieldInteger";
INSERT INTO "DocIndex"."DocId" VALUES (5, 'a', 1), (12, 'a', 2), (7, 'b', 1), (13, 'c', 2);
INSERT INTO "DocIndex"."DocData" VALUES (5, '\x05'), (12, '\x0c'), (7, '\x07');
INSERT INTO "DocIndex"."FieldInteger" VALUES (5, 0, 5, 1, 1), (12, 0, 5, 2, 2), (7, 0, 5, 3, 3);
INSERT INTO "DocIndex"."FieldText" VALUES (5, 0, 3, 'old'), (12, 0, 3, 'new');
SELECT "DocIndex".removeReplacedDocuments(10, 20);
SELECT check_true('replaced removed', (SELECT array_agg(DISTINCT docid) FROM "DocIndex"."FieldAll") = ARRAY[7, 12::int8]
  AND (SELECT array_agg(docid ORDER BY docid) FROM "DocIndex"."DocId") = ARRAY[7, 12, 13::int8]
  AND NOT EXISTS (SELECT 1 FROM "DocIndex"."DocData" WHERE docid = 5));

-- A word query goes through the GiST index.
INSERT INTO "DocIndex"."FieldText" SELECT k, 0, 8, 'Word' || k || ' shared' FROM generate_series(1, 20000) AS k;
ANALYZE "DocIndex"."FieldText";
DO $$
DECLARE line text; plan text := '';
BEGIN
  FOR line IN EXECUTE $q$EXPLAIN SELECT docid FROM "DocIndex"."FieldText" WHERE
    kv_text_create_word_list_descriptor(regexp_split_to_array(lower(value),'[\s]+','')) @@ 'word77'::tsquery$q$ LOOP
    plan := plan || line || E'\n';
  END LOOP;
  IF plan NOT LIKE '%FieldText_value_gist%' THEN RAISE EXCEPTION 'check "word query uses the index" failed: %', plan; END IF;
END $$;

\c postgres
DROP DATABASE fieldindex_test;
