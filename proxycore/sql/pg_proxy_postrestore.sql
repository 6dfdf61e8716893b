-- Roles are shared by the whole cluster: two builds restored at the same time
-- may both find the group missing.
DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'directoryusers') THEN
    CREATE ROLE directoryusers NOLOGIN INHERIT;
  END IF;
EXCEPTION WHEN duplicate_object OR unique_violation THEN
  NULL;
END $$;

DROP SCHEMA IF EXISTS "MetadataCache" CASCADE;
CREATE SCHEMA "MetadataCache";
CREATE TABLE "MetadataCache"."Confs" (
  confid text PRIMARY KEY CHECK (length(confid) > 0),
  json text,
  query text,
  confdocseq int8 DEFAULT 0,
  lastconforlinkmdseq int8 DEFAULT 0,
  partinstancesleavesrangecache int4[],
  cachetimestamp timestamp
);

CREATE OR REPLACE FUNCTION "Metadata".confs_createOrUpdateDefinition(pCommonCache boolean, pConfId text,
    pelasticquery text, pjsoncontent text, pconfdocseq int8, plastconforlinkmdseq int8)
RETURNS boolean LANGUAGE plpgsql AS $$
DECLARE
  target text := CASE WHEN pCommonCache THEN '"MetadataCache"."Confs"' ELSE '"Confs"' END;
  unchanged boolean;
BEGIN
  EXECUTE format('SELECT json IS NOT DISTINCT FROM $1 AND query IS NOT DISTINCT FROM $2'
                 ' AND confdocseq IS NOT DISTINCT FROM $3 AND lastconforlinkmdseq IS NOT DISTINCT FROM $4'
                 ' FROM %s WHERE confid = $5', target)
    INTO unchanged USING pjsoncontent, pelasticquery, pconfdocseq, plastconforlinkmdseq, pConfId;
  IF unchanged THEN
    RETURN true;
  END IF;
  IF unchanged IS NOT NULL THEN
    EXECUTE format('DELETE FROM %s WHERE confid = $1', target) USING pConfId;
  END IF;
  EXECUTE format('INSERT INTO %s (confid, json, query, confdocseq, lastconforlinkmdseq) VALUES ($1, $2, $3, $4, $5)', target)
    USING pConfId, pjsoncontent, pelasticquery, pconfdocseq, plastconforlinkmdseq;
  RETURN true;
END $$;

CREATE OR REPLACE FUNCTION "Metadata".generateDbComment() RETURNS text LANGUAGE plpgsql AS $$
DECLARE
  props text;
BEGIN
  SELECT jsondata::text INTO props FROM "ZeRirAro"."BuildProperties" WHERE id = 1;
  EXECUTE format('COMMENT ON DATABASE %I IS %L', current_database(), props);
  RETURN props;
END $$;

-- Counts of relations that a build may lack answer 0.
CREATE OR REPLACE FUNCTION "Metadata".statistics_count(prelation text, pcondition text DEFAULT 'true')
RETURNS int8 LANGUAGE plpgsql STABLE AS $$
DECLARE
  total int8;
BEGIN
  IF to_regclass(prelation) IS NULL THEN
    RETURN 0;
  END IF;
  EXECUTE format('SELECT count(*) FROM %s WHERE %s', prelation, pcondition) INTO total;
  RETURN total;
END $$;

CREATE OR REPLACE FUNCTION "Metadata".statistics_minavgmax(prelation text, pexpression text, pwithtotal boolean)
RETURNS json LANGUAGE plpgsql STABLE AS $$
DECLARE
  answer json;
BEGIN
  IF to_regclass(prelation) IS NULL THEN
    RETURN json_build_object('min', 0, 'avg', 0, 'max', 0);
  END IF;
  IF pwithtotal THEN
    EXECUTE format('SELECT json_build_object(''min'', coalesce(min(v), 0), ''avg'', coalesce(avg(v), 0),'
                   ' ''max'', coalesce(max(v), 0), ''total'', coalesce(sum(v), 0)) FROM (SELECT %s AS v FROM %s) s',
                   pexpression, prelation) INTO answer;
  ELSE
    EXECUTE format('SELECT json_build_object(''min'', coalesce(min(v), 0), ''avg'', coalesce(avg(v), 0),'
                   ' ''max'', coalesce(max(v), 0)) FROM (SELECT %s AS v FROM %s) s',
                   pexpression, prelation) INTO answer;
  END IF;
  RETURN answer;
END $$;

CREATE OR REPLACE FUNCTION "Metadata".generateStatistics() RETURNS text LANGUAGE plpgsql STABLE AS $$
DECLARE
  props text;
  general json;
  stats json;
  bits text := '';
  bitnames text[] := ARRAY['Displayable', 'Conversion Geometry Missing', 'Conversion Geometry Propagated',
                           'Instanciation Error Part Missing', 'Instanciation Error Loop Detected',
                           'Instanciation Error Propagated', 'Out Of Limit AABB', 'Conversion Geometry Partial',
                           'has annotation'];
  nodes int8 := "Metadata".statistics_count('"Metadata"."PartInstancesNodes"');
  leaves int8 := "Metadata".statistics_count('"Metadata"."PartInstancesLeaves"');
  entry text;
  sizes text;
BEGIN
  SELECT jsondata::text INTO props FROM "ZeRirAro"."BuildProperties" WHERE id = 1;
  general := json_build_object(
    'material count', "Metadata".statistics_count('"ZeRirAro"."Materials"'),
    'geometric instance count', "Metadata".statistics_count('"ZeRirAro"."Geometries"'),
    'instance node count', nodes,
    'instance leaf count', leaves,
    'instance class count', (SELECT count(DISTINCT instanceclassid) FROM "Metadata"."PartInstancesLeaves"),
    'configured instance leaf count', "Metadata".statistics_count('"Metadata"."ConfiguredLinkIdHierarchyGroups"'),
    'partmetadata count', "Metadata".statistics_count('"Metadata"."JsonAllMetadataDocuments"', 'doctypeid = 3'),
    'existing partmetadata count', "Metadata".statistics_count('"Metadata"."JsonExistingMetadataDocuments"', 'doctypeid = 3'),
    'linkmetadata count', "Metadata".statistics_count('"Metadata"."JsonAllMetadataDocuments"', 'doctypeid = 4'),
    'existing linkmetadata count', "Metadata".statistics_count('"Metadata"."JsonExistingMetadataDocuments"', 'doctypeid = 4'),
    'instancemetadata count', "Metadata".statistics_count('"Metadata"."JsonAllMetadataDocuments"', 'doctypeid = 6'),
    'existing instancemetadata count', "Metadata".statistics_count('"Metadata"."JsonExistingMetadataDocuments"', 'doctypeid = 6'),
    'annotated parts count', (SELECT count(DISTINCT partid) FROM "Metadata"."AnnotationDoc2Part"),
    'annotation doc count', (SELECT count(DISTINCT annotationdocid) FROM "Metadata"."AnnotationViews"),
    'annotation view count', "Metadata".statistics_count('"Metadata"."AnnotationViews"'),
    'annotation count', "Metadata".statistics_count('"Metadata"."AnnotationDoc2Part"'),
    'annotation view type count', "Metadata".statistics_count('"Metadata"."AnnotationViewTypes"'),
    'raster count', "Metadata".statistics_count('"Metadata"."Rasters"'),
    'missing raster count', "Metadata".statistics_count('"Metadata"."Rasters"', 'false'),
    'attached documents count', "Metadata".statistics_count('"Metadata"."PartInstances2AttachedDocuments"'),
    'conf documents count', "Metadata".statistics_count('"Metadata"."JsonDocuments"', 'doctypeid = 5'));
  stats := json_build_object(
    'tree depth', "Metadata".statistics_minavgmax('"Metadata"."PartInstancesNodes"', 'depth', false),
    'leaf tree depth', "Metadata".statistics_minavgmax('"Metadata"."PartInstancesLeaves"', 'depth', false));
  FOR k IN 1..array_length(bitnames, 1) LOOP
    entry := format('%s: {"nodes count": "%s", "nodes percent": "%s%%", "leaves count": "%s", "leaves percent": "%s%%"}',
      to_json(bitnames[k])::text,
      (SELECT count(*) FROM "Metadata"."PartInstancesNodes" WHERE statusbitfield & (1 << (k - 1)) <> 0),
      to_char(CASE WHEN nodes = 0 THEN 0 ELSE 100.0 * (SELECT count(*) FROM "Metadata"."PartInstancesNodes"
              WHERE statusbitfield & (1 << (k - 1)) <> 0) / nodes END, 'FM990.0'),
      (SELECT count(*) FROM "Metadata"."PartInstancesLeaves" WHERE statusbitfield & (1 << (k - 1)) <> 0),
      to_char(CASE WHEN leaves = 0 THEN 0 ELSE 100.0 * (SELECT count(*) FROM "Metadata"."PartInstancesLeaves"
              WHERE statusbitfield & (1 << (k - 1)) <> 0) / leaves END, 'FM990.0'));
    EXIT WHEN entry IS NULL;
    bits := bits || CASE WHEN k > 1 THEN ', ' ELSE '' END || entry;
  END LOOP;
  SELECT string_agg(to_json(kind)::text || ': {' || members || '}', ', ' ORDER BY kind DESC) INTO sizes FROM (
    SELECT kind, string_agg(to_json(rel)::text || ': ' || size, ', ' ORDER BY rel) AS members FROM (
      SELECT CASE c.relkind WHEN 'r' THEN 'table' WHEN 'v' THEN 'view' WHEN 'i' THEN 'index'
                            WHEN 'S' THEN 'sequence' ELSE 'special' END AS kind,
             n.nspname || '.' || c.relname AS rel,
             CASE WHEN c.relkind = 'r' THEN json_build_object(
                    'datasize', pg_size_pretty(pg_relation_size(c.oid)),
                    'indexsize', pg_size_pretty(pg_indexes_size(c.oid)),
                    'totalsize', pg_size_pretty(pg_total_relation_size(c.oid)))::text
                  ELSE to_json(pg_size_pretty(pg_total_relation_size(c.oid)))::text END AS size
      FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
      WHERE n.nspname IN ('ZeRirAro', 'Metadata')) r
    GROUP BY kind) k;
  RETURN '{"properties": ' || coalesce(props, 'null') || ', "general": ' || general::text
      || ', "metadata": {"stats": ' || stats::text || ', "status bits": {' || bits || '}}'
      || ', "dbobjsize": {' || coalesce(sizes, '') || '}}';
END $$;

-- The port arrives as the 16-bit pattern of an unsigned port: ports above
-- 32767 come as negative int2 and are read back unsigned.
CREATE OR REPLACE FUNCTION "Metadata".createForeignDataWrapper(pIndexName text, pelasticport int2)
RETURNS boolean LANGUAGE plpgsql AS $$
DECLARE
  port text := (pelasticport::int4 & 65535)::text;
BEGIN
  IF pIndexName IS NULL OR pIndexName = '' THEN
    RAISE EXCEPTION 'Elasticsearch index could not be empty';
  END IF;
  DROP FOREIGN TABLE IF EXISTS "Metadata".elasticsearch;
  DROP FOREIGN TABLE IF EXISTS "Metadata".elasticsearchscroll;
  EXECUTE format('CREATE FOREIGN TABLE "Metadata".elasticsearch (docname text COLLATE "C", doccontent bytea,'
                 ' score real, doctype text, highlights bytea, param text[]) SERVER lumerispgfdwserver'
                 ' OPTIONS (connector %L, batchsize %L, compressionlevel %L, address %L, port %L, index %L,'
                 ' fullerrormessage %L)', 'elasticsearch', '5000', '-2', '127.0.0.1', port, pIndexName, 'false');
  EXECUTE format('CREATE FOREIGN TABLE "Metadata".elasticsearchscroll (docname text COLLATE "C", doccontent bytea,'
                 ' score real, doctype text, highlights bytea, param text[]) SERVER lumerispgfdwserver'
                 ' OPTIONS (connector %L, batchsize %L, scrolltimeout %L, compressionlevel %L, address %L,'
                 ' port %L, index %L, fullerrormessage %L)', 'elasticsearchscroll', '10000', '2m', '-2',
                 '127.0.0.1', port, pIndexName, 'false');
  GRANT SELECT ON "Metadata".elasticsearch, "Metadata".elasticsearchscroll TO directoryusers;
  RETURN true;
END $$;

REVOKE ALL ON SCHEMA "MetadataCache", "Metadata", "ZeRirAro" FROM public, directoryusers;
GRANT USAGE ON SCHEMA "MetadataCache", "Metadata", "ZeRirAro" TO directoryusers;
GRANT SELECT ON ALL TABLES IN SCHEMA "MetadataCache", "Metadata", "ZeRirAro" TO directoryusers;
GRANT UPDATE (cachetimestamp, partinstancesleavesrangecache) ON "MetadataCache"."Confs" TO directoryusers;
DO $$
BEGIN
  IF to_regclass('"Metadata"."PartInstances"') IS NOT NULL THEN
    GRANT REFERENCES (instanceid) ON "Metadata"."PartInstances" TO directoryusers;
  END IF;
END $$;

DO $$
DECLARE
  buildrole text := 'build_usr_' || current_database();
BEGIN
  -- Altered rather than dropped (it may hold rights on another database),
  -- but left as a newly created one would be: no login, no password.
  IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = buildrole) THEN
    EXECUTE format('ALTER ROLE %I NOSUPERUSER INHERIT NOCREATEDB NOCREATEROLE NOREPLICATION NOBYPASSRLS'
                   ' NOLOGIN PASSWORD NULL', buildrole);
  ELSE
    EXECUTE format('CREATE ROLE %I NOSUPERUSER INHERIT NOCREATEDB NOCREATEROLE NOREPLICATION', buildrole);
  END IF;
  EXECUTE format('GRANT CONNECT, TEMPORARY ON DATABASE %I TO %I', current_database(), buildrole);
END $$;
