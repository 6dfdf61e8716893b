SET client_min_messages TO WARNING;
DROP FUNCTION IF EXISTS "Metadata".getGeometryInstanceIdsMixArrayFromPartInstanceIdMixArray(integer[]);
DROP FUNCTION IF EXISTS "Metadata".getGeometryInstanceIdsMixArrayFromPartId(integer);

-- The data script that runs before this one drops the configuration cache
-- with the old metadata tables: it is made again, empty, when missing.
CREATE TABLE IF NOT EXISTS "Metadata"."Confs" (
  confid text NOT NULL PRIMARY KEY,
  json text,
  query text,
  confdocseq int8,
  lastconforlinkmdseq int8,
  partinstancesleavesrangecache int4[],
  cachetimestamp timestamp);
GRANT UPDATE ON "Metadata"."Confs" TO directoryusers;

ALTER EXTENSION lumerispgrangeoperators UPDATE TO '2.0';
ALTER EXTENSION lumerispg3doperators UPDATE TO '2.0';

TRUNCATE "Metadata"."Confs";
DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM information_schema.columns
                  WHERE table_schema = 'Metadata' AND table_name = 'Confs'
                    AND column_name = 'partrangecache') THEN
    ALTER TABLE "Metadata"."Confs" ADD COLUMN partrangecache int4[];
  END IF;
END
$$;

DROP FUNCTION IF EXISTS "Metadata".confs_createOrUpdate(text, text, text, text, boolean, boolean);

-- Leaf and part sets below are range arrays (inclusive pairs, mode 'r')
-- unless said; document sets are mix arrays (mode 'm'). Every function that
-- takes a session id (or a schema) names a schema of the search path with
-- it: anything but a braced lower-case UUID is refused before it is used.

DROP FUNCTION IF EXISTS "Metadata".confs_createOrUpdateDefinition(text, text, text, text, int8, int8);
-- pSchema: a session id, or 'Metadata' for the common cache.
CREATE FUNCTION "Metadata".confs_createOrUpdateDefinition(pSchema text, pConfId text,
    pelasticquery text, pjsoncontent text, pconfdocseq int8, plastconforlinkmdseq int8)
RETURNS BOOLEAN AS $$
DECLARE
  vRow record;
BEGIN
  IF pSchema ~ '^\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\}$' THEN
    PERFORM set_config('search_path', quote_ident('UserData_' || pSchema) || ', public', true);
  ELSIF pSchema = 'Metadata' THEN
    PERFORM set_config('search_path', '"Metadata", public', true);
  ELSE
    RAISE EXCEPTION 'Sql injection detected';
  END IF;
  SELECT json, query, confdocseq, lastconforlinkmdseq INTO vRow FROM "Confs" WHERE confid = pConfId;
  IF FOUND AND vRow.json IS NOT DISTINCT FROM pjsoncontent
     AND vRow.query IS NOT DISTINCT FROM pelasticquery
     AND vRow.confdocseq IS NOT DISTINCT FROM pconfdocseq
     AND vRow.lastconforlinkmdseq IS NOT DISTINCT FROM plastconforlinkmdseq THEN
    RETURN TRUE;
  END IF;
  DELETE FROM "Confs" WHERE confid = pConfId;
  INSERT INTO "Confs" (confid, json, query, confdocseq, lastconforlinkmdseq,
                       partinstancesleavesrangecache, partrangecache, cachetimestamp)
    VALUES (pConfId, pjsoncontent, pelasticquery, pconfdocseq, plastconforlinkmdseq, NULL, NULL, NULL);
  RETURN TRUE;
END
$$ LANGUAGE plpgsql;

DROP FUNCTION IF EXISTS "Metadata".confs_invalidate(text, text);
CREATE FUNCTION "Metadata".confs_invalidate(pSchema text, pConfId text) RETURNS BOOLEAN AS $$
BEGIN
  IF pSchema ~ '^\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\}$' THEN
    PERFORM set_config('search_path', quote_ident('UserData_' || pSchema) || ', public', true);
  ELSIF pSchema = 'Metadata' THEN
    PERFORM set_config('search_path', '"Metadata", public', true);
  ELSE
    RAISE EXCEPTION 'Sql injection detected';
  END IF;
  UPDATE "Confs" SET cachetimestamp = NULL, partinstancesleavesrangecache = NULL,
                     partrangecache = NULL
   WHERE confid = pConfId;
  RETURN TRUE;
END
$$ LANGUAGE plpgsql;

DROP FUNCTION IF EXISTS "Metadata".confs_updateCache(text, text, boolean);
-- The configuration's links are the link documents its query matches; its
-- leaves and parts are those of every hierarchy group all of whose links
-- are among them (a group without links always is). A group's parts are
-- the parts of its leaves.
CREATE FUNCTION "Metadata".confs_updateCache(pSchema text, pConfId text, pForceUpdate boolean)
RETURNS BOOLEAN AS $$
DECLARE
  vConf record;
  vLinks int4[];
  vLeaves int4[];
  vParts int4[];
BEGIN
  IF pSchema ~ '^\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\}$' THEN
    PERFORM set_config('search_path', quote_ident('UserData_' || pSchema) || ', public', true);
  ELSIF pSchema = 'Metadata' THEN
    PERFORM set_config('search_path', '"Metadata", public', true);
  ELSE
    RAISE EXCEPTION 'Sql injection detected';
  END IF;
  SELECT query, partinstancesleavesrangecache, partrangecache INTO vConf
    FROM "Confs" WHERE confid = pConfId;
  IF NOT FOUND THEN RETURN FALSE; END IF;
  IF NOT pForceUpdate AND vConf.partinstancesleavesrangecache IS NOT NULL
     AND vConf.partrangecache IS NOT NULL THEN
    RETURN TRUE;
  END IF;
  SELECT kv_int4_agg(d.docid, 'r') INTO vLinks
    FROM "Metadata".elasticsearchscroll AS s
    JOIN "Metadata"."JsonExistingMetadataDocuments" AS d
      ON d.doctypeid = 4 AND d.docname = s.docid
   WHERE s.query = vConf.query AND s.doctype = 'linkmetadata';
  WITH kept AS (
    SELECT kv_int4setconv_int4('m', g.instanceleafmixarray, 'r') AS leaves
      FROM "Metadata"."LinkIdHierarchyGroups" AS g
     WHERE cardinality(g.linkrangearray) = 0
        OR cardinality(kv_int4range_exclusion(g.linkrangearray, vLinks)) = 0)
  SELECT kv_int4_agg('r', leaves, 'r') INTO vLeaves FROM kept;
  SELECT kv_int4_agg(l.partid, 'r') INTO vParts
    FROM "Metadata"."PartInstancesLeaves" AS l WHERE l.instanceid ^@> vLeaves;
  UPDATE "Confs" SET partinstancesleavesrangecache = vLeaves, partrangecache = vParts,
                     cachetimestamp = now()
   WHERE confid = pConfId;
  RETURN TRUE;
END
$$ LANGUAGE plpgsql;

DROP FUNCTION IF EXISTS "Metadata".conf_contextupdate(text, int8, text[]);
CREATE FUNCTION "Metadata".conf_contextupdate(sessionid text, pcontextid int8, pconfids text[])
RETURNS TABLE (rpiids int4[]) AS $$
DECLARE
  vStart timestamp := clock_timestamp();
  vConfId text;
  vTimestamps timestamp[];
  vContext record;
  vConf record;
  vLeaves int4[];
  vParts int4[];
BEGIN
  IF sessionid IS NULL OR
     sessionid !~ '^\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\}$' THEN
    RAISE EXCEPTION 'Sql injection detected';
  END IF;
  pconfids := coalesce(pconfids, '{}');
  FOREACH vConfId IN ARRAY pconfids LOOP
    PERFORM "Metadata".confs_updateCache('Metadata', vConfId, false);
  END LOOP;
  PERFORM set_config('search_path', quote_ident('UserData_' || sessionid) || ', public', true);
  -- The session takes the common definition and cache of each configuration
  -- whose cache changed.
  DELETE FROM "Confs" AS c USING "Metadata"."Confs" AS m
   WHERE c.confid = m.confid AND c.confid = ANY(pconfids)
     AND c.cachetimestamp IS DISTINCT FROM m.cachetimestamp;
  INSERT INTO "Confs" SELECT m.* FROM "Metadata"."Confs" AS m
   WHERE m.confid = ANY(pconfids) AND NOT EXISTS (SELECT 1 FROM "Confs" AS c WHERE c.confid = m.confid);
  FOREACH vConfId IN ARRAY pconfids LOOP
    PERFORM "Metadata".confs_updateCache(sessionid, vConfId, false);
  END LOOP;
  PERFORM set_config('search_path', quote_ident('UserData_' || sessionid) || ', public', true);

  SELECT array_agg(c.cachetimestamp ORDER BY o) INTO vTimestamps
    FROM unnest(pconfids) WITH ORDINALITY AS u(id, o) LEFT JOIN "Confs" AS c ON c.confid = u.id;
  SELECT * INTO vContext FROM "ConfCtx" WHERE ctxid = pcontextid;
  IF NOT FOUND THEN
    INSERT INTO "ConfCtx" (ctxid) VALUES (pcontextid);
  END IF;
  IF vContext.ctxid IS NULL OR vContext.confids IS DISTINCT FROM pconfids
     OR vContext.conftimestamps IS DISTINCT FROM vTimestamps
     OR vContext.partinstancesleavesrangecache IS NULL THEN
    IF cardinality(pconfids) = 0 THEN
      SELECT CASE WHEN count(*) = 0 THEN '{}'::int4[] ELSE ARRAY[min(instanceid), max(instanceid)] END
        INTO vLeaves FROM "Metadata"."PartInstancesLeaves";
      SELECT CASE WHEN count(*) = 0 THEN '{}'::int4[] ELSE ARRAY[min(docid), max(docid)] END
        INTO vParts FROM "Metadata"."JsonAllMetadataDocuments" WHERE doctypeid = 3;
    ELSE
      -- A configuration the session does not know is passed over (a row
      -- not found would set both to NULL and lose what came before).
      FOREACH vConfId IN ARRAY pconfids LOOP
        SELECT c.partinstancesleavesrangecache AS leaves, c.partrangecache AS parts INTO vConf
          FROM "Confs" AS c WHERE c.confid = vConfId;
        CONTINUE WHEN NOT FOUND;
        vLeaves := CASE WHEN vLeaves IS NULL THEN vConf.leaves
                        ELSE kv_int4range_intersection(vLeaves, vConf.leaves) END;
        vParts := CASE WHEN vParts IS NULL THEN vConf.parts
                       ELSE kv_int4range_intersection(vParts, vConf.parts) END;
      END LOOP;
      vLeaves := coalesce(vLeaves, '{}');
      vParts := coalesce(vParts, '{}');
    END IF;
    UPDATE "ConfCtx" SET partinstancesleavesrangecache = vLeaves, partrangecache = vParts,
                         confids = pconfids, conftimestamps = vTimestamps, cachetimestamp = now(),
                         updatetime = clock_timestamp() - vStart
     WHERE ctxid = pcontextid;
  END IF;
  RETURN QUERY SELECT partinstancesleavesrangecache FROM "ConfCtx" WHERE ctxid = pcontextid;
END
$$ LANGUAGE plpgsql;

DROP FUNCTION IF EXISTS "Metadata".filters_metadataelasticsearch(bytea[]);
CREATE FUNCTION "Metadata".filters_metadataelasticsearch(functionparameters bytea[])
RETURNS int4[] AS $$
DECLARE
  vQuery text;
  vLeaves int4[];
BEGIN
  IF functionparameters IS NULL OR functionparameters[1] IS NULL THEN RETURN NULL; END IF;
  vQuery := convert_from(functionparameters[1], 'UTF8');
  IF vQuery = '' THEN RETURN '{}'; END IF;
  SELECT kv_int4_agg('m', d.subleavesmixedrange, 'r') INTO vLeaves
    FROM "Metadata".elasticsearchscroll AS s
    JOIN "Metadata"."JsonExistingMetadataDocuments" AS d ON d.docname = s.docid
   WHERE s.query = vQuery
     AND ((d.doctypeid = 3 AND s.doctype = 'partmetadata')
          OR (d.doctypeid = 4 AND s.doctype = 'linkmetadata'));
  RETURN coalesce(vLeaves, '{}');
END
$$ LANGUAGE plpgsql;

DROP FUNCTION IF EXISTS "Metadata".filters_3dbox(bytea[]);
-- Parameters: a 24-byte box (minimum then maximum, little-endian float4),
-- a flag byte (non-zero: the geometry's box contains the given one; zero:
-- they overlap) and the precision (one float4) the box is enlarged by.
CREATE FUNCTION "Metadata".filters_3dbox(functionparameters bytea[]) RETURNS int4[] AS $$
DECLARE
  vCount integer := coalesce(cardinality(functionparameters), 0);
  vBox float4[];
  vInside boolean;
  vPrecision float4;
  vLeaves int4[];
BEGIN
  IF vCount = 0 THEN
    SELECT kv_int4_agg(instanceid, 'r') INTO vLeaves FROM "Metadata"."PartInstancesLeaves";
    RETURN coalesce(vLeaves, '{}');
  END IF;
  IF vCount <> 3 THEN RAISE EXCEPTION 'invalid functionparameters'; END IF;
  IF functionparameters[1] IS NULL OR length(functionparameters[1]) <> 24 THEN
    RAISE EXCEPTION 'Invalid aabb';
  END IF;
  SELECT array_agg(kv_float4_from_le(functionparameters[1], 4 * k) ORDER BY k) INTO vBox
    FROM generate_series(0, 5) AS k;
  IF vBox[1] > vBox[4] OR vBox[2] > vBox[5] OR vBox[3] > vBox[6] THEN
    RAISE EXCEPTION 'Invalid aabb';
  END IF;
  IF functionparameters[3] IS NULL OR length(functionparameters[3]) <> 4 THEN
    RAISE EXCEPTION 'Need 1 float4 to represent numeric precision, got %',
      coalesce(length(functionparameters[3]), 0) / 4.0;
  END IF;
  vInside := functionparameters[2] IS NOT NULL AND length(functionparameters[2]) > 0
             AND get_byte(functionparameters[2], 0) <> 0;
  vPrecision := kv_float4_from_le(functionparameters[3], 0);
  vBox := ARRAY[vBox[1] - vPrecision, vBox[2] - vPrecision, vBox[3] - vPrecision,
                vBox[4] + vPrecision, vBox[5] + vPrecision, vBox[6] + vPrecision];
  WITH boxes AS (
    SELECT g.geom_id, ARRAY(SELECT kv_float4_from_le(g.aabb, 4 * k) FROM generate_series(0, 5) AS k
                             ORDER BY k) AS b
      FROM "ZeRirAro"."Geometries" AS g WHERE g.aabb IS NOT NULL),
  matched AS (
    SELECT geom_id FROM boxes
     WHERE CASE WHEN vInside THEN
             b[1] <= vBox[1] AND b[2] <= vBox[2] AND b[3] <= vBox[3]
             AND b[4] >= vBox[4] AND b[5] >= vBox[5] AND b[6] >= vBox[6]
           ELSE
             b[1] <= vBox[4] AND b[4] >= vBox[1] AND b[2] <= vBox[5] AND b[5] >= vBox[2]
             AND b[3] <= vBox[6] AND b[6] >= vBox[3] END)
  SELECT kv_int4_agg(l.instanceid, 'r') INTO vLeaves
    FROM "Metadata"."PartInstancesLeaves" AS l JOIN matched AS m ON m.geom_id = l.geometryinstanceid;
  RETURN coalesce(vLeaves, '{}');
END
$$ LANGUAGE plpgsql;

DROP FUNCTION IF EXISTS "Metadata".filters_getfiltercontent(text, int8, int8, text, bytea[]);
-- pfunctionname is quoted as one identifier and the parameters are bound:
-- neither can change the statement.
CREATE FUNCTION "Metadata".filters_getfiltercontent(sessionid text, pvisibilityctxid int8,
    pconfctxid int8, pfunctionname text, pfunctionparameters bytea[])
RETURNS int4[] AS $$
DECLARE
  vLeaves int4[];
  vContext int4[];
BEGIN
  IF sessionid IS NULL OR
     sessionid !~ '^\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\}$' THEN
    RAISE EXCEPTION 'Sql injection detected';
  END IF;
  PERFORM set_config('search_path', quote_ident('UserData_' || sessionid) || ', public', true);
  EXECUTE format('SELECT "Metadata".%I($1)', pfunctionname) INTO vLeaves USING pfunctionparameters;
  IF pvisibilityctxid <> 0 THEN
    SELECT partinstancesleavesrangecache INTO vContext FROM "VisibilityCtx" WHERE ctxid = pvisibilityctxid;
  ELSE
    SELECT partinstancesleavesrangecache INTO vContext FROM "ConfCtx" WHERE ctxid = pconfctxid;
  END IF;
  RETURN kv_int4setconv_int4('r',
    kv_int4range_intersection(coalesce(vLeaves, '{}'), coalesce(vContext, '{}')), 'm');
END
$$ LANGUAGE plpgsql;

DROP FUNCTION IF EXISTS "Metadata".filters_inittable(text);
CREATE FUNCTION "Metadata".filters_inittable(sessionid text) RETURNS boolean AS $$
BEGIN
  IF sessionid IS NULL OR
     sessionid !~ '^\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\}$' THEN
    RAISE EXCEPTION 'Sql injection detected';
  END IF;
  EXECUTE format('CREATE SCHEMA IF NOT EXISTS %I', 'UserData_' || sessionid);
  PERFORM set_config('search_path', quote_ident('UserData_' || sessionid) || ', public', true);
  CREATE SEQUENCE IF NOT EXISTS "SequenceObjectId" INCREMENT 1 MINVALUE 1
    MAXVALUE 9223372036854775807 START 1 CACHE 1;
  CREATE TABLE IF NOT EXISTS "Filters" (
    filterid int8 PRIMARY KEY, functionname text NOT NULL, functionparameters bytea[] DEFAULT NULL,
    invertresult boolean DEFAULT FALSE, functionresultcache int4[],
    partinstancesleavesrangecache int4[], cachetimestamp timestamp, updatetime interval);
  CREATE TABLE IF NOT EXISTS "Solvers" (
    solverid int8 PRIMARY KEY, filterlist int8[], oplist int2[], filterranklist int2[],
    parentesisgrp int2[], filterstimestamp timestamp[], confctx int8, confctxtimestamp timestamp,
    visibilityctx int8, visibilityctxtimestamp timestamp, partinstancesleavesrangecache int4[],
    cachetimestamp timestamp, updatetime interval);
  CREATE TABLE IF NOT EXISTS "VisibilityCtx" (
    ctxid int8 PRIMARY KEY, partinstancesleavesrangecache int4[], partrangecache int4[],
    cachetimestamp timestamp, updatetime interval);
  IF NOT EXISTS (SELECT 1 FROM pg_tables
                  WHERE schemaname = 'UserData_' || sessionid AND tablename = 'Confs') THEN
    CREATE TABLE "Confs" (LIKE "Metadata"."Confs" INCLUDING ALL);
    INSERT INTO "Confs" SELECT * FROM "Metadata"."Confs";
  END IF;
  CREATE TABLE IF NOT EXISTS "ConfCtx" (
    ctxid int8 PRIMARY KEY, partinstancesleavesrangecache int4[], partrangecache int4[],
    confids text[], conftimestamps timestamp[], cachetimestamp timestamp, updatetime interval);
  RETURN TRUE;
END
$$ LANGUAGE plpgsql;

DROP FUNCTION IF EXISTS "Metadata".searchInMetadata(text, text, text, integer, int8, int8, boolean);
-- The parts whose metadata documents the query matches, in the search's
-- order, kept when they are in the visibility context (or in the
-- configuration context when results are not limited to the visibility),
-- then one row with the geometric instances of all kept parts' leaves.
CREATE FUNCTION "Metadata".searchInMetadata(sessionid text, pelasticsearchquery text,
    pelasticsourcefilter text, limitcount integer, visibilityctxid int8, confctxid int8,
    plimitresultstovisibilityctx boolean)
RETURNS TABLE (rpartid int4, rpartnumber text, rscore real, rdoccontent bytea,
               rinvisibilityctx boolean, rallgeomidsmixarray int4[]) AS $$
DECLARE
  vVisibility int4[];
  vKeep int4[];
  vLeaves int4[];
  vRow record;
  vKept integer := 0;
  vParts int4[] := '{}';
BEGIN
  IF sessionid IS NULL OR
     sessionid !~ '^\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\}$' THEN
    RAISE EXCEPTION 'Sql injection detected';
  END IF;
  PERFORM set_config('search_path', quote_ident('UserData_' || sessionid) || ', public', true);
  SELECT partrangecache, partinstancesleavesrangecache INTO vVisibility, vLeaves
    FROM "VisibilityCtx" WHERE ctxid = visibilityctxid;
  IF vVisibility IS NULL THEN RAISE EXCEPTION 'Need a valid filter context'; END IF;
  IF plimitresultstovisibilityctx THEN
    vKeep := vVisibility;
  ELSE
    SELECT partrangecache, partinstancesleavesrangecache INTO vKeep, vLeaves
      FROM "ConfCtx" WHERE ctxid = confctxid;
    IF vKeep IS NULL THEN RAISE EXCEPTION 'Need a valid conf context'; END IF;
  END IF;

  -- The hits are numbered as the search server gives them, before the
  -- join: a join may return its rows in another order.
  FOR vRow IN SELECT d.docid AS partid, d.docname, s.score, s.doccontent
                FROM (SELECT h.docid, h.score, h.doccontent, row_number() OVER () AS rank
                        FROM "Metadata".elasticsearchscroll AS h
                       WHERE h.query = pelasticsearchquery AND h.doctype = 'partmetadata'
                         AND h.sourcefilter = pelasticsourcefilter) AS s
                JOIN "Metadata"."JsonExistingMetadataDocuments" AS d
                  ON d.doctypeid = 3 AND d.docname = s.docid
               ORDER BY s.rank
  LOOP
    CONTINUE WHEN NOT (vRow.partid ^@> vKeep);
    EXIT WHEN limitcount > 0 AND vKept >= limitcount;
    rpartid := vRow.partid;
    rpartnumber := vRow.docname;
    rscore := vRow.score;
    rdoccontent := vRow.doccontent;
    rinvisibilityctx := vRow.partid ^@> vVisibility;
    rallgeomidsmixarray := NULL;
    RETURN NEXT;
    vParts := vParts || vRow.partid;
    vKept := vKept + 1;
  END LOOP;

  rpartid := NULL; rpartnumber := NULL; rscore := NULL; rdoccontent := NULL;
  rinvisibilityctx := NULL;
  SELECT kv_int4_agg(l.geometryinstanceid, 'm') INTO rallgeomidsmixarray
    FROM "Metadata"."PartInstancesLeaves" AS l
   WHERE l.geometryinstanceid <> 0 AND l.instanceid ^@> coalesce(vLeaves, '{}')
     AND EXISTS (SELECT 1 FROM "Metadata"."PartInstances" AS i
                  WHERE i.partid = ANY(vParts)
                    AND l.instanceid BETWEEN CASE WHEN i.subleafmin > 0 THEN i.subleafmin
                                                  ELSE i.subleafmax END AND i.subleafmax);
  rallgeomidsmixarray := coalesce(rallgeomidsmixarray, ARRAY[0]);
  RETURN NEXT;
END
$$ LANGUAGE plpgsql;

DROP FUNCTION IF EXISTS "Metadata".getInstancesOfParts(text, int4[], int8, int8);
CREATE FUNCTION "Metadata".getInstancesOfParts(sessionid text, ppartids int4[], pvisibilityctx int8,
    pconfctx int8)
RETURNS TABLE (rpartid int4, rinstanceid int4, rgeomids int4[]) AS $$
DECLARE
  vLeaves int4[];
BEGIN
  IF sessionid IS NULL OR
     sessionid !~ '^\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\}$' THEN
    RAISE EXCEPTION 'Sql injection detected';
  END IF;
  PERFORM set_config('search_path', quote_ident('UserData_' || sessionid) || ', public', true);
  IF pvisibilityctx > 0 THEN
    SELECT partinstancesleavesrangecache INTO vLeaves FROM "VisibilityCtx" WHERE ctxid = pvisibilityctx;
    IF coalesce(cardinality(vLeaves), 0) = 0 THEN RAISE EXCEPTION 'invalid filter ctx content'; END IF;
  ELSIF pconfctx > 0 THEN
    SELECT partinstancesleavesrangecache INTO vLeaves FROM "ConfCtx" WHERE ctxid = pconfctx;
    IF coalesce(cardinality(vLeaves), 0) = 0 THEN RAISE EXCEPTION 'invalid conf ctx content'; END IF;
  ELSE
    RAISE EXCEPTION 'need visibilityctx or confctx';
  END IF;
  RETURN QUERY
    SELECT i.partid, i.instanceid,
           (SELECT kv_int4_agg(l.geometryinstanceid, 'm') FROM "Metadata"."PartInstancesLeaves" AS l
             WHERE l.geometryinstanceid <> 0 AND l.instanceid ^@> vLeaves
               AND l.instanceid BETWEEN CASE WHEN i.subleafmin > 0 THEN i.subleafmin
                                             ELSE i.subleafmax END AND i.subleafmax)
      FROM "Metadata"."PartInstances" AS i
     WHERE i.partid = ANY(ppartids)
     ORDER BY i.partid, i.instanceid;
END
$$ LANGUAGE plpgsql;

DROP FUNCTION IF EXISTS "Metadata".filters_combine(int4[], int4[], int2);
-- One step of the solvers' and filters' combinations: pright into pleft by
-- pop (1 union, 2 intersection, 3 exclusion); a first operand (pleft NULL)
-- is taken as it is.
CREATE FUNCTION "Metadata".filters_combine(pleft int4[], pright int4[], pop int2)
RETURNS int4[] AS $$
  SELECT CASE WHEN pleft IS NULL THEN pright
              WHEN pop = 2 THEN kv_int4range_intersection(pleft, pright)
              WHEN pop = 3 THEN kv_int4range_exclusion(pleft, pright)
              ELSE (SELECT kv_int4_agg('r', x, 'r') FROM (VALUES (pleft), (pright)) AS v(x)) END;
$$ LANGUAGE sql IMMUTABLE;

DROP FUNCTION IF EXISTS "Metadata".filters_searchcontextupdate(text, int8, int8[], int2[], int2[], int8, boolean);
DROP FUNCTION IF EXISTS "Metadata".filters_searchcontextupdate(text, int8, int8[], int2[], int2[], int8, boolean, boolean);
CREATE FUNCTION "Metadata".filters_searchcontextupdate(sessionid text, pcontextid int8,
    psolverlist int8[], psolveroplist int2[], psolverranklist int2[], pConfContextId int8,
    pInitWithAll boolean, pUpdatePartCache boolean)
RETURNS BOOLEAN AS $$
DECLARE
  vStart timestamp := clock_timestamp();
  vRow record;
  vResult int4[];
  vParts int4[];
BEGIN
  IF sessionid IS NULL OR
     sessionid !~ '^\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\}$' THEN
    RAISE EXCEPTION 'Sql injection detected';
  END IF;
  PERFORM set_config('search_path', quote_ident('UserData_' || sessionid) || ', public', true);
  FOR vRow IN
    SELECT -32767 AS rank, 1::int2 AS op,
           coalesce((SELECT c.partinstancesleavesrangecache FROM "ConfCtx" AS c
                      WHERE c.ctxid = pConfContextId), '{}'::int4[]) AS leaves
     WHERE pInitWithAll
    UNION ALL
    SELECT u.rank, u.op, coalesce(s.partinstancesleavesrangecache, '{}'::int4[])
      FROM unnest(psolverlist, psolveroplist, psolverranklist) AS u(solverid, op, rank)
      LEFT JOIN "Solvers" AS s ON s.solverid = u.solverid
    ORDER BY 1
  LOOP
    vResult := "Metadata".filters_combine(vResult, vRow.leaves, vRow.op);
  END LOOP;
  vResult := coalesce(vResult, '{}');
  UPDATE "VisibilityCtx" SET partinstancesleavesrangecache = vResult WHERE ctxid = pcontextid;
  IF pUpdatePartCache THEN
    SELECT kv_int4_agg(i.partid, 'r') INTO vParts FROM "Metadata"."PartInstances" AS i
     WHERE cardinality(kv_int4range_intersection(vResult,
             ARRAY[CASE WHEN i.subleafmin > 0 THEN i.subleafmin ELSE i.subleafmax END,
                   i.subleafmax])) > 0;
    UPDATE "VisibilityCtx" SET partrangecache = coalesce(vParts, '{}') WHERE ctxid = pcontextid;
  END IF;
  UPDATE "VisibilityCtx" SET cachetimestamp = now(), updatetime = clock_timestamp() - vStart
   WHERE ctxid = pcontextid;
  RETURN TRUE;
END
$$ LANGUAGE plpgsql;

DROP FUNCTION IF EXISTS "Metadata".filters_createvisibilitycontext(text);
CREATE FUNCTION "Metadata".filters_createvisibilitycontext(sessionid text) RETURNS int8 AS $$
DECLARE
  vId int8;
BEGIN
  IF sessionid IS NULL OR
     sessionid !~ '^\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\}$' THEN
    RAISE EXCEPTION 'Sql injection detected';
  END IF;
  PERFORM set_config('search_path', quote_ident('UserData_' || sessionid) || ', public', true);
  vId := nextval('"SequenceObjectId"');
  IF vId IS NULL THEN RAISE EXCEPTION 'Fail to generate solver id'; END IF;
  INSERT INTO "VisibilityCtx" (ctxid) VALUES (vId);
  PERFORM "Metadata".filters_searchcontextupdate(sessionid, vId, '{}', '{}', '{}', 0, false, false);
  RETURN vId;
END
$$ LANGUAGE plpgsql;

DROP FUNCTION IF EXISTS "Metadata".filters_solve(text, int8, int8[], int2[], int2[], int2[], int8, int8, boolean);
DROP FUNCTION IF EXISTS "Metadata".filters_solve(text, int8, int8[], int2[], int2[], int2[], int8, int8);
-- The filters' leaf sets (their complement within the context when
-- inverted) combined in rank order with filters_combine: filters of one
-- parenthesis group first, each group then into the result by the
-- operation of its first filter. The result, within the context's leaves, is kept with its inputs and
-- given back while they stay the same.
CREATE FUNCTION "Metadata".filters_solve(sessionid text, psolverid int8, pfilterlist int8[],
    poplist int2[], pfilterrank int2[], pparentesisgrp int2[], pconfctxid int8,
    pvisibilityctxid int8)
RETURNS int4[] AS $$
DECLARE
  vStart timestamp := clock_timestamp();
  vSolver record;
  vContext int4[];
  vContextStamp timestamp;
  vConfStamp timestamp;
  vVisibilityStamp timestamp;
  vFilterStamps timestamp[];
  vRow record;
  vGroup int2;
  vGroupOp int2;
  vGroupSet int4[];
  vResult int4[];
  vSet int4[];
BEGIN
  IF sessionid IS NULL OR
     sessionid !~ '^\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\}$' THEN
    RAISE EXCEPTION 'Sql injection detected';
  END IF;
  PERFORM set_config('search_path', quote_ident('UserData_' || sessionid) || ', public', true);
  IF coalesce(cardinality(pfilterlist), 0) <> coalesce(cardinality(poplist), 0)
     OR coalesce(cardinality(pfilterlist), 0) <> coalesce(cardinality(pfilterrank), 0)
     OR coalesce(cardinality(pfilterlist), 0) <> coalesce(cardinality(pparentesisgrp), 0) THEN
    RAISE EXCEPTION 'Invalid parameters input lists should have the same size';
  END IF;
  IF pvisibilityctxid <> 0 AND pconfctxid <> 0 THEN
    RAISE EXCEPTION 'Could not use conf context with visibility context';
  END IF;
  IF pvisibilityctxid <> 0 THEN
    SELECT partinstancesleavesrangecache, cachetimestamp INTO vContext, vContextStamp
      FROM "VisibilityCtx" WHERE ctxid = pvisibilityctxid;
    IF NOT FOUND THEN RAISE EXCEPTION 'Invalid visibility context id'; END IF;
    vVisibilityStamp := vContextStamp;
  ELSIF pconfctxid <> 0 THEN
    SELECT partinstancesleavesrangecache, cachetimestamp INTO vContext, vContextStamp
      FROM "ConfCtx" WHERE ctxid = pconfctxid;
    IF NOT FOUND THEN RAISE EXCEPTION 'Invalid conf context id'; END IF;
    vConfStamp := vContextStamp;
  END IF;

  SELECT array_agg(f.cachetimestamp ORDER BY u.rank, u.o) INTO vFilterStamps
    FROM unnest(pfilterlist, pfilterrank) WITH ORDINALITY AS u(filterid, rank, o)
    LEFT JOIN "Filters" AS f ON f.filterid = u.filterid;
  SELECT * INTO vSolver FROM "Solvers" WHERE solverid = psolverid;
  IF FOUND AND vSolver.partinstancesleavesrangecache IS NOT NULL
     AND vSolver.filterlist IS NOT DISTINCT FROM pfilterlist
     AND vSolver.oplist IS NOT DISTINCT FROM poplist
     AND vSolver.filterranklist IS NOT DISTINCT FROM pfilterrank
     AND vSolver.parentesisgrp IS NOT DISTINCT FROM pparentesisgrp
     AND vSolver.filterstimestamp IS NOT DISTINCT FROM vFilterStamps
     AND vSolver.confctx IS NOT DISTINCT FROM pconfctxid
     AND vSolver.visibilityctx IS NOT DISTINCT FROM pvisibilityctxid
     AND vSolver.confctxtimestamp IS NOT DISTINCT FROM vConfStamp
     AND vSolver.visibilityctxtimestamp IS NOT DISTINCT FROM vVisibilityStamp THEN
    RETURN kv_int4setconv_int4('r', vSolver.partinstancesleavesrangecache, 'm');
  END IF;

  -- A last row without a filter closes the last group.
  FOR vRow IN
    SELECT u.op, u.grp, f.invertresult, coalesce(f.partinstancesleavesrangecache, '{}'::int4[]) AS leaves,
           false AS closing, u.rank, u.o
      FROM unnest(pfilterlist, poplist, pfilterrank, pparentesisgrp) WITH ORDINALITY
           AS u(filterid, op, rank, grp, o)
      LEFT JOIN "Filters" AS f ON f.filterid = u.filterid
    UNION ALL SELECT NULL, NULL, NULL, NULL, true, NULL, NULL
    ORDER BY closing, rank, o
  LOOP
    vSet := vRow.leaves;
    IF vRow.invertresult AND vContext IS NOT NULL THEN
      vSet := kv_int4range_exclusion(vContext, vSet);
    END IF;
    IF NOT vRow.closing AND vGroupSet IS NOT NULL AND vRow.grp IS NOT DISTINCT FROM vGroup THEN
      vGroupSet := "Metadata".filters_combine(vGroupSet, vSet, vRow.op);
      CONTINUE;
    END IF;
    IF vGroupSet IS NOT NULL THEN
      vResult := "Metadata".filters_combine(vResult, vGroupSet, vGroupOp);
    END IF;
    EXIT WHEN vRow.closing;
    vGroup := vRow.grp;
    vGroupOp := vRow.op;
    vGroupSet := vSet;
  END LOOP;
  vResult := coalesce(vResult, '{}');
  IF vContext IS NOT NULL THEN
    vResult := kv_int4range_intersection(vResult, vContext);
  END IF;

  DELETE FROM "Solvers" WHERE solverid = psolverid;
  INSERT INTO "Solvers" (solverid, filterlist, oplist, filterranklist, parentesisgrp,
                         filterstimestamp, confctx, confctxtimestamp, visibilityctx,
                         visibilityctxtimestamp, partinstancesleavesrangecache, cachetimestamp,
                         updatetime)
    VALUES (psolverid, pfilterlist, poplist, pfilterrank, pparentesisgrp, vFilterStamps,
            pconfctxid, vConfStamp, pvisibilityctxid, vVisibilityStamp, vResult, now(),
            clock_timestamp() - vStart);
  RETURN kv_int4setconv_int4('r', vResult, 'm');
END
$$ LANGUAGE plpgsql;

DROP FUNCTION IF EXISTS "Metadata".createForeignDataWrapper(text, int2);
-- The index list and port are written as quoted literals: they cannot
-- change the statements.
CREATE FUNCTION "Metadata".createForeignDataWrapper(pIndexName text, pelasticport int2)
RETURNS BOOLEAN AS $$
DECLARE
  vColumns CONSTANT text := 'docid text COLLATE "C", doccontent bytea, score real, query text, '
                            'doctype text, sourcefilter text, compressionlevel int4';
BEGIN
  IF pIndexName IS NULL OR pIndexName = '' THEN
    RAISE EXCEPTION 'Elasticsearch index could not be empty';
  END IF;
  DROP FOREIGN TABLE IF EXISTS "Metadata".elasticsearch;
  DROP FOREIGN TABLE IF EXISTS "Metadata".elasticsearchscroll;
  EXECUTE format('CREATE FOREIGN TABLE "Metadata".elasticsearch (%s) SERVER lumerispgfdwserver '
                 'OPTIONS (connectortype %L, batchsize %L, compressionlevel %L, address %L, '
                 'port %L, indexlist %L, fullerrormsg %L)',
                 vColumns, 'elasticsearch', '5000', '9', '127.0.0.1', pelasticport::text,
                 pIndexName, 'false');
  EXECUTE format('CREATE FOREIGN TABLE "Metadata".elasticsearchscroll (%s) SERVER lumerispgfdwserver '
                 'OPTIONS (connectortype %L, batchsize %L, compressionlevel %L, address %L, '
                 'port %L, indexlist %L, scrolltimeout %L, fullerrormsg %L)',
                 vColumns, 'elasticsearchscroll', '500', '9', '127.0.0.1', pelasticport::text,
                 pIndexName, '2m', 'false');
  GRANT SELECT ON "Metadata".elasticsearch TO directoryusers;
  GRANT SELECT ON "Metadata".elasticsearchscroll TO directoryusers;
  RETURN TRUE;
END
$$ LANGUAGE plpgsql;

DROP FUNCTION IF EXISTS extractFdwOptions(text);
-- The "port" and "indexlist" options of the foreign table pTableName of
-- "Metadata".
CREATE FUNCTION extractFdwOptions(pTableName text) RETURNS TABLE (rEsPort text, rIdxList text) AS $$
  SELECT max(substr(o, 6)) FILTER (WHERE o LIKE 'port=%'),
         max(substr(o, 11)) FILTER (WHERE o LIKE 'indexlist=%')
    FROM pg_foreign_table AS ft JOIN pg_class AS c ON c.oid = ft.ftrelid
    JOIN pg_namespace AS n ON n.oid = c.relnamespace, unnest(ft.ftoptions) AS o
   WHERE n.nspname = 'Metadata' AND c.relname = pTableName;
$$ LANGUAGE sql;

DO $$
DECLARE
  vOptions record;
BEGIN
  SELECT * INTO vOptions FROM extractFdwOptions('elasticsearch');
  DROP EXTENSION IF EXISTS lumerispgfdw CASCADE;
  CREATE EXTENSION lumerispgfdw VERSION '3.0';
  CREATE SERVER IF NOT EXISTS lumerispgfdwserver FOREIGN DATA WRAPPER lumerispgfdw;
  PERFORM "Metadata".createForeignDataWrapper(coalesce(vOptions.rIdxList, ''),
                                              coalesce(nullif(vOptions.rEsPort, ''), '0')::int2);
END
$$;

DROP FUNCTION extractFdwOptions(text);

DROP FUNCTION IF EXISTS "Metadata".getidcardsfrompartids(int[]);
-- The part metadata documents of the given parts, read from the search
-- server by their names.
CREATE FUNCTION "Metadata".getidcardsfrompartids(ppartid int[])
RETURNS TABLE (rpartid integer, rpartmd bytea, rpartmddocid text) AS $$
BEGIN
  DROP TABLE IF EXISTS pg_temp.idcardparts;
  CREATE TEMPORARY TABLE idcardparts ON COMMIT DROP AS
    SELECT d.docid AS partid, d.docname FROM "Metadata"."JsonExistingMetadataDocuments" AS d
     WHERE d.doctypeid = 3 AND d.docid = ANY(ppartid);
  RETURN QUERY
    SELECT p.partid, e.doccontent, p.docname
      FROM idcardparts AS p
      JOIN "Metadata".elasticsearch AS e
        ON e.docid = p.docname AND e.doctype = 'partmetadata'
       AND e.query = json_build_object('query', json_build_object('ids', json_build_object(
             'values', (SELECT json_agg(docname ORDER BY partid) FROM idcardparts))))::text;
END
$$ LANGUAGE plpgsql;
