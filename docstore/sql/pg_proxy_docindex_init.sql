-- A field index of a document store: the indexed documents, their field
-- values in one table per value type (and below it one child per field),
-- the index's state, statistics and the clean-up of replaced documents.
-- "__SCHEMA_NAME__" is replaced by the schema's name before the script runs.
DROP SCHEMA IF EXISTS "__SCHEMA_NAME__" CASCADE;
CREATE SCHEMA "__SCHEMA_NAME__";

CREATE TABLE "__SCHEMA_NAME__"."IndexInfo" (
  onerowconstraint INT2 PRIMARY KEY NOT NULL,
  lastseq INT8 NOT NULL,
  mapping JSON NOT NULL,
  laststatupdateseq INT8 NOT NULL,
  lastvacuumseq INT8 NOT NULL,
  CONSTRAINT "IndexInfo_onerowconstraint" CHECK (onerowconstraint = 1)
);
INSERT INTO "__SCHEMA_NAME__"."IndexInfo" VALUES (1, 0, '{}'::json, 0, 0);

CREATE TABLE "__SCHEMA_NAME__"."DocData" (docid INT8, doccontent BYTEA);
CREATE INDEX "DocData_docids" ON "__SCHEMA_NAME__"."DocData" USING btree (docid);

CREATE TABLE "__SCHEMA_NAME__"."DocId" (docid INT8 UNIQUE DEFERRABLE, docname TEXT, ts INT8);
CREATE INDEX "DocValid_docids" ON "__SCHEMA_NAME__"."DocId" USING btree (docid);

CREATE TABLE "__SCHEMA_NAME__"."FieldAll" (docid INT8, nestedgrp INT2, fieldid INT2);
CREATE INDEX "FieldAll_docid" ON "__SCHEMA_NAME__"."FieldAll" USING btree (docid);

CREATE TABLE "__SCHEMA_NAME__"."FieldText" (LIKE "__SCHEMA_NAME__"."FieldAll" INCLUDING ALL,
  value TEXT COLLATE "C") INHERITS ("__SCHEMA_NAME__"."FieldAll");
CREATE INDEX "FieldText_value_gist" ON "__SCHEMA_NAME__"."FieldText" USING gist
  (kv_text_create_word_list_descriptor(regexp_split_to_array(lower(value),'[\s]+','')) kv_gist_text_opclass);

CREATE TABLE "__SCHEMA_NAME__"."FieldKeyword" (LIKE "__SCHEMA_NAME__"."FieldAll" INCLUDING ALL,
  value TEXT COLLATE "C") INHERITS ("__SCHEMA_NAME__"."FieldAll");
CREATE INDEX "FieldKeyword_value_btree" ON "__SCHEMA_NAME__"."FieldKeyword" USING btree (value);

CREATE TABLE "__SCHEMA_NAME__"."FieldBoolean" (LIKE "__SCHEMA_NAME__"."FieldAll" INCLUDING ALL,
  value BOOLEAN) INHERITS ("__SCHEMA_NAME__"."FieldAll");
CREATE INDEX "FieldBoolean_value_btree" ON "__SCHEMA_NAME__"."FieldBoolean" USING btree (value);

CREATE TABLE "__SCHEMA_NAME__"."FieldInteger" (LIKE "__SCHEMA_NAME__"."FieldAll" INCLUDING ALL,
  valuemin INT8, valuemax INT8) INHERITS ("__SCHEMA_NAME__"."FieldAll");
CREATE INDEX "FieldInteger_values_btree" ON "__SCHEMA_NAME__"."FieldInteger" USING btree (valuemin, valuemax);

CREATE TABLE "__SCHEMA_NAME__"."FieldDouble" (LIKE "__SCHEMA_NAME__"."FieldAll" INCLUDING ALL,
  valuemin DOUBLE PRECISION, valuemax DOUBLE PRECISION) INHERITS ("__SCHEMA_NAME__"."FieldAll");
CREATE INDEX "FieldDouble_values_btree" ON "__SCHEMA_NAME__"."FieldDouble" USING btree (valuemin, valuemax);

CREATE TABLE "__SCHEMA_NAME__"."FieldDate" (LIKE "__SCHEMA_NAME__"."FieldAll" INCLUDING ALL,
  valuemin TIMESTAMP WITH TIME ZONE, valuemax TIMESTAMP WITH TIME ZONE) INHERITS ("__SCHEMA_NAME__"."FieldAll");
CREATE INDEX "FieldDate_values_btree" ON "__SCHEMA_NAME__"."FieldDate" USING btree (valuemin, valuemax);

-- The rows of one field lie in its child table (whose check constraint keeps
-- every other field out) and, inserted there directly, in the master itself.
-- Reading those two alone keeps the planner from visiting every child of the
-- master for each field, which made a refresh of the statistics quadratic in
-- the number of fields. Returns a parenthesised query of the columns.
DROP FUNCTION IF EXISTS "__SCHEMA_NAME__".fieldRows(text, text, text, int4) CASCADE;
CREATE FUNCTION "__SCHEMA_NAME__".fieldRows(pMaster text, pTypeWord text, pColumns text, pFieldId int4)
RETURNS text LANGUAGE plpgsql STABLE AS $$
DECLARE
  child text := '_' || pTypeWord || '_' || pFieldId;
BEGIN
  RETURN format('(SELECT %s FROM ONLY %I.%I WHERE fieldid = %s', pColumns, '__SCHEMA_NAME__', pMaster, pFieldId)
      || CASE WHEN to_regclass(format('%I.%I', '__SCHEMA_NAME__', child)) IS NULL THEN ''
              ELSE format(' UNION ALL SELECT %s FROM %I.%I', pColumns, '__SCHEMA_NAME__', child) END
      || ')';
END $$;

DROP FUNCTION IF EXISTS "__SCHEMA_NAME__".computeTextFieldStats(int4, int4, int4) CASCADE;
CREATE FUNCTION "__SCHEMA_NAME__".computeTextFieldStats(pFieldId int4, pMaxFields int4, pMaxValueSize int4)
RETURNS json LANGUAGE plpgsql STABLE AS $$
DECLARE
  found text[];
  toomany boolean;
  toolong boolean;
  withnull boolean;
BEGIN
  EXECUTE format('SELECT coalesce(array_agg(v ORDER BY v), ''{}'') FROM (SELECT DISTINCT value AS v FROM %s AS r '
                 'ORDER BY 1 LIMIT %s) AS d',
                 "__SCHEMA_NAME__".fieldRows('FieldText', 'Text', 'value', pFieldId), pMaxFields::int8 + 1)
    INTO found;
  toomany := cardinality(found) >= pMaxFields::int8 + 1;
  toolong := EXISTS (SELECT 1 FROM unnest(found) AS v WHERE length(v) > pMaxValueSize);
  withnull := array_position(found, NULL) IS NOT NULL;
  RETURN json_build_object(
    'values', CASE WHEN toomany OR toolong THEN '[]'::json
                   ELSE to_json(ARRAY(SELECT v FROM unnest(found) AS v WHERE v IS NOT NULL)) END,
    'toomanyvalues', toomany, 'valuetoolong', toolong, 'hasnull', withnull);
END $$;

-- The statistics of a field of one of the (valuemin, valuemax) masters.
DROP FUNCTION IF EXISTS "__SCHEMA_NAME__".computeRangeFieldStats(text, text, int4) CASCADE;
CREATE FUNCTION "__SCHEMA_NAME__".computeRangeFieldStats(pMaster text, pTypeWord text, pFieldId int4)
RETURNS json LANGUAGE plpgsql STABLE AS $$
DECLARE
  result json;
BEGIN
  EXECUTE 'SELECT json_build_object(''min'', min(valuemin), ''max'', max(valuemax), '
          '''hasnull'', coalesce(bool_or(valuemin IS NULL OR valuemax IS NULL), false)) FROM '
          || "__SCHEMA_NAME__".fieldRows(pMaster, pTypeWord, 'valuemin, valuemax', pFieldId) || ' AS r'
    INTO result;
  RETURN result;
END $$;

DROP FUNCTION IF EXISTS "__SCHEMA_NAME__".computeIntegerTypeFieldStats(int4) CASCADE;
CREATE FUNCTION "__SCHEMA_NAME__".computeIntegerTypeFieldStats(pFieldId int4)
RETURNS json LANGUAGE sql STABLE
RETURN "__SCHEMA_NAME__".computeRangeFieldStats('FieldInteger', 'Integer', pFieldId);

DROP FUNCTION IF EXISTS "__SCHEMA_NAME__".computeDoubleTypeFieldStats(int4) CASCADE;
CREATE FUNCTION "__SCHEMA_NAME__".computeDoubleTypeFieldStats(pFieldId int4)
RETURNS json LANGUAGE sql STABLE
RETURN "__SCHEMA_NAME__".computeRangeFieldStats('FieldDouble', 'Double', pFieldId);

DROP FUNCTION IF EXISTS "__SCHEMA_NAME__".computeDateTypeFieldStats(int4) CASCADE;
CREATE FUNCTION "__SCHEMA_NAME__".computeDateTypeFieldStats(pFieldId int4)
RETURNS json LANGUAGE sql STABLE
RETURN "__SCHEMA_NAME__".computeRangeFieldStats('FieldDate', 'Date', pFieldId);

CREATE MATERIALIZED VIEW "__SCHEMA_NAME__"."FieldStats" AS
  SELECT (f->>'fieldid')::int2 AS fieldid, f->>'name' AS name, (f->>'type')::text AS type,
         CASE f->>'type'
           WHEN 'text' THEN "__SCHEMA_NAME__".computeTextFieldStats((f->>'fieldid')::int4, 10000, 100)
           WHEN 'integer' THEN "__SCHEMA_NAME__".computeIntegerTypeFieldStats((f->>'fieldid')::int4)
           WHEN 'real' THEN "__SCHEMA_NAME__".computeDoubleTypeFieldStats((f->>'fieldid')::int4)
           WHEN 'datetime' THEN "__SCHEMA_NAME__".computeDateTypeFieldStats((f->>'fieldid')::int4)
           ELSE '{}'::json
         END
    FROM "__SCHEMA_NAME__"."IndexInfo", json_array_elements(mapping->'mapping'->'entries') AS f;

CREATE VIEW "__SCHEMA_NAME__"."IndexStatistics" AS
WITH fieldrows AS (
  SELECT fieldid, count(*) AS count FROM "__SCHEMA_NAME__"."FieldAll" GROUP BY fieldid
), fields AS (
  SELECT r.fieldid, s.name, s.type, r.count,
         coalesce(sizes.tbl, 0) AS tbl, coalesce(sizes.idx, 0) AS idx,
         (SELECT CASE WHEN count(*) = 0 THEN NULL ELSE
                   json_build_object('min', min(length(t.value)),
                                     'avg', (avg(length(t.value)) * 10)::int8 / 10.0,
                                     'max', max(length(t.value)), 'sum', sum(length(t.value))) END
            FROM "__SCHEMA_NAME__"."FieldText" AS t WHERE t.fieldid = r.fieldid) AS txt
    FROM fieldrows AS r
    LEFT JOIN "__SCHEMA_NAME__"."FieldStats" AS s ON s.fieldid = r.fieldid
    LEFT JOIN LATERAL (
      SELECT pg_table_size(c.oid) AS tbl, pg_indexes_size(c.oid) AS idx
        FROM pg_class AS c JOIN pg_namespace AS n ON n.oid = c.relnamespace
       WHERE n.nspname = '__SCHEMA_NAME__' AND c.relkind = 'r'
         AND c.relname ~* ('_.*_' || r.fieldid || '$')
       LIMIT 1) AS sizes ON true
), types AS (
  SELECT type, sum(count) AS count, sum(tbl) AS tbl, sum(idx) AS idx FROM fields GROUP BY type
)
SELECT jsonb_build_object(
  'doc_data', (SELECT jsonb_build_object('min', min(length(doccontent)),
                 'avg', (avg(length(doccontent)) * 10)::int8 / 10.0,
                 'max', max(length(doccontent)), 'sum', sum(length(doccontent)),
                 'tbl', pg_size_pretty(pg_table_size('"__SCHEMA_NAME__"."DocData"'::regclass)),
                 'idx', pg_size_pretty(pg_indexes_size('"__SCHEMA_NAME__"."DocData"'::regclass)))
                 FROM "__SCHEMA_NAME__"."DocData"),
  'txt', (SELECT jsonb_build_object('min', min(length(value)),
            'avg', (avg(length(value)) * 10)::int8 / 10.0,
            'max', max(length(value)), 'sum', sum(length(value)))
            FROM "__SCHEMA_NAME__"."FieldText"),
  'field', (SELECT coalesce(jsonb_agg(jsonb_build_object('name', name, 'id', fieldid, 'type', type,
              'count', count, 'tbl', pg_size_pretty(tbl), 'idx', pg_size_pretty(idx), 'txt', txt)
              ORDER BY count DESC), '[]'::jsonb) FROM fields),
  'type', (SELECT coalesce(jsonb_object_agg(coalesce(type, ''), jsonb_build_object('count', count,
              'tbl', pg_size_pretty(tbl), 'idx', pg_size_pretty(idx))), '{}'::jsonb) FROM types),
  'field_total', (SELECT jsonb_build_object('count', coalesce(sum(count), 0),
              'tbl', pg_size_pretty(coalesce(sum(tbl), 0)), 'idx', pg_size_pretty(coalesce(sum(idx), 0)))
              FROM fields));

DROP FUNCTION IF EXISTS "__SCHEMA_NAME__".removeReplacedDocuments(int8, int8) CASCADE;
CREATE FUNCTION "__SCHEMA_NAME__".removeReplacedDocuments(pNewIdMin int8, pNewIdMax int8)
RETURNS VOID LANGUAGE plpgsql AS $$
DECLARE
  replaced int8[];
BEGIN
  SELECT coalesce(array_agg(DISTINCT old.docid), '{}') INTO replaced
    FROM "__SCHEMA_NAME__"."DocId" AS old
    JOIN "__SCHEMA_NAME__"."DocId" AS new ON new.docname = old.docname
   WHERE new.docid BETWEEN pNewIdMin AND pNewIdMax
     AND old.docid NOT BETWEEN pNewIdMin AND pNewIdMax;
  DELETE FROM "__SCHEMA_NAME__"."FieldAll" WHERE docid = ANY (replaced);
  DELETE FROM "__SCHEMA_NAME__"."DocId" WHERE docid = ANY (replaced);
  DELETE FROM "__SCHEMA_NAME__"."DocData" WHERE docid = ANY (replaced);
END $$;
