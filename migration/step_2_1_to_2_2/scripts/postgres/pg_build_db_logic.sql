DROP FUNCTION IF EXISTS extractFdwOptions(text, text);
-- The statements that recreate the foreign table pTableName of "Metadata"
-- with its present options, and its "port" and "indexlist" options.
CREATE FUNCTION extractFdwOptions(pTableName text, pTableDef text)
RETURNS TABLE (rQueryToExecute text, rEsPort text, rIdxList text) AS $$
DECLARE
  vOption text;
  vName text;
  vValue text;
  vOptions text := '';
BEGIN
  FOR vOption IN
    SELECT DISTINCT unnest(ft.ftoptions) FROM pg_foreign_table ft
      JOIN pg_class c ON c.oid = ft.ftrelid JOIN pg_namespace n ON n.oid = c.relnamespace
     WHERE n.nspname = 'Metadata' AND c.relname = pTableName ORDER BY 1
  LOOP
    vName := split_part(vOption, '=', 1);
    vValue := substr(vOption, length(vName) + 2);
    IF vOptions <> '' THEN vOptions := vOptions || ', '; END IF;
    vOptions := vOptions || quote_ident(vName) || ' ' || quote_literal(vValue);
    IF vName = 'port' THEN rEsPort := vValue; END IF;
    IF vName = 'indexlist' THEN rIdxList := vValue; END IF;
  END LOOP;
  rQueryToExecute := format('CREATE FOREIGN TABLE "Metadata".%I (%s) SERVER lumerispgfdwserver', pTableName, pTableDef);
  IF vOptions <> '' THEN rQueryToExecute := rQueryToExecute || ' OPTIONS (' || vOptions || ')'; END IF;
  rQueryToExecute := rQueryToExecute || format('; GRANT SELECT ON "Metadata".%I TO directoryusers;', pTableName);
  RETURN NEXT;
END
$$ LANGUAGE plpgsql;

DO $$
DECLARE
  vSearchColumns CONSTANT text := 'docid text, doccontent bytea, score real, query text, doctype text, sourcefilter text';
  vSearch record;
  vScroll record;
  vSettings record;
BEGIN
  SELECT * INTO vSearch FROM extractFdwOptions('elasticsearch', vSearchColumns);
  SELECT * INTO vScroll FROM extractFdwOptions('elasticsearchscroll', vSearchColumns);
  SELECT * INTO vSettings FROM extractFdwOptions('elasticsearchsettings', 'result text');
  -- Removes the old foreign tables with the wrappers they stand on.
  DROP EXTENSION IF EXISTS rudezavezazu CASCADE;
  DROP EXTENSION IF EXISTS lumerispgfdw CASCADE;
  CREATE EXTENSION lumerispgfdw VERSION '2.0';
  CREATE SERVER lumerispgfdwserver FOREIGN DATA WRAPPER lumerispgfdw;
  EXECUTE vSearch.rQueryToExecute;
  EXECUTE vScroll.rQueryToExecute;
  EXECUTE vSettings.rQueryToExecute;
  EXECUTE format('CREATE FOREIGN TABLE "Metadata".elasticsearchtermagg (attrname text, attrterms bytea, '
                 'termcount int, maxtermcount int, filterquery text) SERVER lumerispgfdwserver '
                 'OPTIONS (connectortype %L, compressionlevel %L, address %L, port %L, indexlist %L, '
                 'defaultmaxtermcount %L)', 'elasticsearchtermagg', '9', '127.0.0.1',
                 coalesce(vSearch.rEsPort, ''), coalesce(vSearch.rIdxList, ''), '1000');
  GRANT SELECT ON "Metadata".elasticsearchtermagg TO directoryusers;
END
$$;

DROP FUNCTION extractFdwOptions(text, text);

DROP FUNCTION IF EXISTS "Metadata".searchInMetadata(text, text, integer, int8, int8, boolean);
DROP FUNCTION IF EXISTS "Metadata".searchInMetadata(text, text, text, integer, int8, int8, boolean);
-- The session id names a schema of the search path: anything but a braced
-- lower-case UUID is refused before it reaches one.
CREATE FUNCTION "Metadata".searchInMetadata(sessionid text, pelasticsearchquery text,
    pelasticsourcefilter text, limitcount integer, visibilityctxid int8, confctxid int8,
    plimitresultstovisibilityctx boolean)
RETURNS TABLE (rpartid int4, rpartnumber text, rscore real, rdoccontent bytea,
               rinvisibilityctx boolean, rallgeomidsmixarray int4[]) AS $$
DECLARE
  vVisibility int4range[];
  vKeep int4range[];
  vLeaves int4range[];
  vMaxGeometry int4;
  vRow record;
  vPartId int4;
  vKept integer := 0;
  vParts int4[] := '{}';
BEGIN
  IF sessionid !~ '^\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\}$' THEN
    RAISE EXCEPTION 'Sql injection detected';
  END IF;
  PERFORM set_config('search_path', quote_ident('UserData_' || sessionid) || ', public', true);
  SELECT partrangecache INTO vVisibility FROM "VisibilityCtx" WHERE ctxid = visibilityctxid;
  IF vVisibility IS NULL THEN RAISE EXCEPTION 'Need a valid filter context'; END IF;
  IF plimitresultstovisibilityctx THEN
    vKeep := vVisibility;
    SELECT partinstancesleavesrangecache INTO vLeaves FROM "VisibilityCtx" WHERE ctxid = visibilityctxid;
  ELSE
    SELECT partrangecache, partinstancesleavesrangecache INTO vKeep, vLeaves
      FROM "ConfCtx" WHERE ctxid = confctxid;
    IF vKeep IS NULL THEN RAISE EXCEPTION 'Need a valid conf context'; END IF;
  END IF;
  IF cardinality(vKeep) = 0 THEN RETURN; END IF;
  SELECT coalesce(max(geometryinstanceid), 0) + 1 INTO vMaxGeometry FROM "Metadata"."PartInstancesLeaves";

  FOR vRow IN SELECT s.docid, s.score, s.doccontent FROM "Metadata".elasticsearchscroll s
               WHERE s.query = pelasticsearchquery AND s.doctype = 'partmetadata'
                 AND s.sourcefilter = pelasticsourcefilter
  LOOP
    SELECT p.partid INTO vPartId FROM "Metadata"."Parts" p WHERE p.docid = vRow.docid;
    CONTINUE WHEN vPartId IS NULL OR NOT (vKeep ^@> vPartId);
    rpartid := vPartId;
    rpartnumber := vRow.docid;
    rscore := vRow.score;
    rdoccontent := vRow.doccontent;
    rinvisibilityctx := vVisibility ^@> vPartId;
    rallgeomidsmixarray := NULL;
    RETURN NEXT;
    vKept := vKept + 1;
    EXIT WHEN limitcount > 0 AND vKept >= limitcount;
  END LOOP;

  FOR vRow IN SELECT s.docid FROM "Metadata".elasticsearchscroll s
               WHERE s.query = pelasticsearchquery AND s.doctype = 'partmetadata'
  LOOP
    SELECT p.partid INTO vPartId FROM "Metadata"."Parts" p WHERE p.docid = vRow.docid;
    IF vPartId IS NOT NULL AND vKeep ^@> vPartId THEN vParts := vParts || vPartId; END IF;
  END LOOP;
  rpartid := NULL; rpartnumber := NULL; rscore := NULL; rdoccontent := NULL; rinvisibilityctx := NULL;
  SELECT kv_int4tomixarray_agg_optimized(l.geometryinstanceid, vMaxGeometry) INTO rallgeomidsmixarray
    FROM "Metadata"."PartInstancesLeaves" l
   WHERE kv_int4range_intersection(
           (SELECT kv_int4range_agg(int4range(i.subleafmin, i.subleafmax, '[]'))
              FROM "Metadata"."PartInstances" i
             WHERE i.partid = ANY(vParts) AND i.subleafmin <> 0), vLeaves) ^@> l.instanceid;
  RETURN NEXT;
END
$$ LANGUAGE plpgsql;

DROP FUNCTION IF EXISTS "Metadata".confs_createOrReplace(text, text, text, text, boolean);

DROP FUNCTION IF EXISTS "Metadata".confs_createOrUpdate(text, text, text, text, boolean, boolean);
CREATE FUNCTION "Metadata".confs_createOrUpdate(pSchema text, pConfId text, pelasticquery text,
    pjsoncontent text, pUpdateCache boolean, pForceCacheUpdate boolean)
RETURNS BOOLEAN AS $$
DECLARE
  vJson text;
  vQuery text;
BEGIN
  IF pSchema ~ '^\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\}$' THEN
    PERFORM set_config('search_path', quote_ident('UserData_' || pSchema) || ', public', true);
  ELSIF pSchema = 'Metadata' THEN
    PERFORM set_config('search_path', '"Metadata", public', true);
  ELSE
    RAISE EXCEPTION 'Sql injection detected';
  END IF;
  SELECT json::text, query INTO vJson, vQuery FROM "Confs" WHERE confid = pConfId;
  IF NOT FOUND THEN
    INSERT INTO "Confs" (confid, json, query, partinstancesleavesrangecache, cachetimestamp)
      VALUES (pConfId, pjsoncontent, pelasticquery, NULL, NULL);
  ELSIF vJson IS DISTINCT FROM pjsoncontent OR vQuery IS DISTINCT FROM pelasticquery THEN
    DELETE FROM "Confs" WHERE confid = pConfId;
    INSERT INTO "Confs" (confid, json, query, partinstancesleavesrangecache, cachetimestamp)
      VALUES (pConfId, pjsoncontent, pelasticquery, NULL, NULL);
  END IF;
  IF pUpdateCache THEN
    BEGIN
      PERFORM "Metadata".confs_updateCache(pSchema, pConfId, pForceCacheUpdate);
    EXCEPTION WHEN OTHERS THEN
      NULL;
    END;
  END IF;
  RETURN TRUE;
END
$$ LANGUAGE plpgsql;

DROP FUNCTION IF EXISTS "Metadata".filters_getfiltercontent(text, int8, int8, text, bytea[]);
-- pfunctionname is quoted as an identifier and its parameters are bound, so
-- neither can change the statement.
CREATE FUNCTION "Metadata".filters_getfiltercontent(sessionid text, pvisibilityctxid int8,
    pconfctxid int8, pfunctionname text, pfunctionparameters bytea[])
RETURNS TABLE (rids int4[], rt text) AS $$
DECLARE
  vMaxGeometry int4;
  vRanges int4range[];
  vLeaves int4range[];
BEGIN
  IF sessionid !~ '^\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\}$' THEN
    RAISE EXCEPTION 'Sql injection detected';
  END IF;
  PERFORM set_config('search_path', quote_ident('UserData_' || sessionid) || ', public', true);
  SELECT coalesce(max(geometryinstanceid), 0) + 1 INTO vMaxGeometry FROM "Metadata"."PartInstancesLeaves";
  EXECUTE format('SELECT "Metadata".%I($1)', pfunctionname) INTO vRanges USING pfunctionparameters;
  IF pvisibilityctxid <> 0 THEN
    SELECT partinstancesleavesrangecache INTO vLeaves FROM "VisibilityCtx" WHERE ctxid = pvisibilityctxid;
  ELSE
    SELECT partinstancesleavesrangecache INTO vLeaves FROM "ConfCtx" WHERE ctxid = pconfctxid;
  END IF;
  vRanges := kv_int4range_intersection(vRanges, vLeaves);
  rids := kv_range2mix_int4(vRanges);
  rt := 'piid';
  RETURN NEXT;
  SELECT kv_int4tomixarray_agg_optimized(l.geometryinstanceid, vMaxGeometry) INTO rids
    FROM "Metadata"."PartInstancesLeaves" l WHERE vRanges ^@> l.instanceid;
  rt := 'giid';
  RETURN NEXT;
END
$$ LANGUAGE plpgsql;
