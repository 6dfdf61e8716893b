-- One client session: its login role and its private query schema.
-- The markers in braces are replaced by quoted identifiers and literals
-- before the text runs; they stand only in plain statements, never inside a
-- function body, so no value can end a quoted body.

CREATE ROLE ${USER_ROLE} LOGIN PASSWORD ${USER_PWD} NOSUPERUSER INHERIT NOCREATEDB NOCREATEROLE NOREPLICATION;
GRANT ${BUILD_ROLE} TO ${USER_ROLE};
GRANT ${DOC_STORE_ROLE} TO ${USER_ROLE};
GRANT directoryusers TO ${USER_ROLE};
COMMENT ON ROLE ${USER_ROLE} IS ${USER_COMMENT};
CREATE SCHEMA ${USER_SCHEMA} AUTHORIZATION ${USER_ROLE};
COMMENT ON SCHEMA ${USER_SCHEMA} IS ${USER_COMMENT};
ALTER ROLE ${USER_ROLE} SET search_path = ${USER_SCHEMA}, public;

-- The rest of the script (one transaction) creates its objects in the
-- session schema and reads the role and the validity back from there.
SET LOCAL search_path = ${USER_SCHEMA}, public;
SELECT set_config('lumeris.session_validity', (${ROLE_VALIDITY_SEC})::text, true);

DO $$
DECLARE
  validuntil timestamptz := now() + current_setting('lumeris.session_validity')::interval;
BEGIN
  EXECUTE format('ALTER ROLE %s VALID UNTIL %L',
                 (SELECT nspowner::regrole FROM pg_namespace WHERE nspname = current_schema()), validuntil);
END $$;

CREATE SEQUENCE "SequenceObjectId" INCREMENT 1 MINVALUE 1 MAXVALUE 9223372036854775807 START 1 CACHE 1;

CREATE TABLE "Filters" (
  filterid int8 PRIMARY KEY,
  functionname text,
  functionparameters bytea[] DEFAULT NULL,
  invertresult boolean DEFAULT false,
  functionresultcache int4[] DEFAULT NULL,
  partinstancesleavesrangecache int4[] DEFAULT NULL,
  cachetimestamp timestamp,
  updatetime interval
);

CREATE TABLE "Solvers" (
  solverid int8 PRIMARY KEY,
  filterlist int8[],
  oplist int2[],
  filterstimestamp timestamp[],
  confctx int8 DEFAULT NULL,
  confctxtimestamp timestamp DEFAULT NULL,
  visibilityctx int8 DEFAULT NULL,
  visibilityctxtimestamp timestamp DEFAULT NULL,
  partinstancesleavesrangecache int4[],
  cachetimestamp timestamp,
  updatetime interval
);

CREATE TABLE "VisibilityCtx" (
  ctxid int8 PRIMARY KEY,
  partinstancesleavesrangecache int4[],
  solverlist int8[],
  solveroplist int2[],
  solverranklist int2[],
  confctx int8,
  initwithall boolean,
  solverstimestamp timestamp[],
  cachetimestamp timestamp,
  updatetime interval
);

CREATE TABLE "Confs" (LIKE "MetadataCache"."Confs" INCLUDING ALL);
INSERT INTO "Confs" SELECT * FROM "MetadataCache"."Confs";

CREATE TABLE "ConfCtx" (
  ctxid int8 PRIMARY KEY,
  partinstancesleavesrangecache int4[],
  confids text[],
  conftimestamps timestamp[],
  cachetimestamp timestamp,
  updatetime interval
);

-- Helpers. Every function but confs_updateCache resolves names in the
-- session schema whatever the caller's path; confs_updateCache works on the
-- "Confs" of the caller's path (the shared cache or the session's copy).

-- Every part instance, nodes then leaves, through the columns both tables
-- share (a build's leaf table carries columns of its own, so the two rows
-- differ). A plain SQL body without settings: the planner inlines it, and
-- the callers' conditions reach the tables' own indexes.
CREATE FUNCTION session_partinstances()
RETURNS TABLE (instanceid int4, partid int4, subleafmin int4, subleafmax int4, depth int4, statusbitfield int4,
               linkid int4, instanceclassid int4, instancemdid int4)
LANGUAGE sql STABLE AS $$
  SELECT n.instanceid::int4, n.partid::int4, n.subleafmin::int4, n.subleafmax::int4, n.depth::int4,
         n.statusbitfield::int4, n.linkid::int4, n.instanceclassid::int4, n.instancemdid::int4
    FROM "Metadata"."PartInstancesNodes" n
  UNION ALL
  SELECT l.instanceid::int4, l.partid::int4, l.subleafmin::int4, l.subleafmax::int4, l.depth::int4,
         l.statusbitfield::int4, l.linkid::int4, l.instanceclassid::int4, l.instancemdid::int4
    FROM "Metadata"."PartInstancesLeaves" l
$$;

-- The leaves of the whole build, from the root node.
CREATE FUNCTION session_rootrange() RETURNS int4[]
LANGUAGE sql STABLE SET search_path FROM CURRENT
RETURN (SELECT ARRAY[subleafmin, subleafmax] FROM "Metadata"."PartInstancesNodes" WHERE depth = 0 LIMIT 1);

CREATE FUNCTION session_doctypeid(pdoctype text) RETURNS int2
LANGUAGE sql IMMUTABLE
RETURN CASE pdoctype WHEN 'partmetadata' THEN 3 WHEN 'linkmetadata' THEN 4 WHEN 'instancemetadata' THEN 6
                     WHEN 'attacheddocument' THEN 2 END;

-- A filter function is named by the pattern and takes one bytea array to an
-- int4 array in the session schema. The name is checked before any use.
CREATE FUNCTION session_checkfilterfunction(pname text) RETURNS void
LANGUAGE plpgsql STABLE SET search_path FROM CURRENT AS $$
DECLARE
  found regprocedure;
BEGIN
  IF pname IS NULL OR NOT (pname SIMILAR TO 'filters_[a-z0-9]+') THEN
    RAISE EXCEPTION 'Sql injection detected';
  END IF;
  found := to_regprocedure(format('%I.%I(bytea[])', current_schema(), pname));
  IF found IS NULL OR (SELECT prorettype FROM pg_proc WHERE oid = found) <> 'int4[]'::regtype THEN
    RAISE EXCEPTION 'Fail to find function "%"', pname;
  END IF;
END $$;

CREATE FUNCTION session_evaluatefilter(pname text, pparameters bytea[]) RETURNS int4[]
LANGUAGE plpgsql VOLATILE SET search_path FROM CURRENT AS $$
DECLARE
  result int4[];
BEGIN
  PERFORM session_checkfilterfunction(pname);
  EXECUTE format('SELECT %I.%I($1)', current_schema(), pname) INTO result USING pparameters;
  RETURN result;
END $$;

-- The cached leaves of a visibility context (`pvisibility`) or of a
-- configuration context; an id without a cached set raises `pmessage`.
CREATE FUNCTION session_contextleaves(pvisibility boolean, pctxid int8, pmessage text) RETURNS int4[]
LANGUAGE plpgsql STABLE SET search_path FROM CURRENT AS $$
DECLARE
  leaves int4[];
BEGIN
  IF pvisibility THEN
    SELECT partinstancesleavesrangecache INTO leaves FROM "VisibilityCtx" WHERE ctxid = pctxid;
  ELSE
    SELECT partinstancesleavesrangecache INTO leaves FROM "ConfCtx" WHERE ctxid = pctxid;
  END IF;
  IF leaves IS NULL THEN
    RAISE EXCEPTION '%', pmessage;
  END IF;
  RETURN leaves;
END $$;

-- The existing metadata document (part, link or instance) of a search hit.
CREATE FUNCTION session_hitdocument(pdocname text, pdoctype text,
                                    OUT rdocid int4, OUT rdoctypeid int2, OUT rleaves int4[])
LANGUAGE sql STABLE SET search_path FROM CURRENT
BEGIN ATOMIC
  SELECT d.docid::int4, d.doctypeid::int2, d.subleavesmixedrange FROM "Metadata"."JsonExistingMetadataDocuments" d
   WHERE d.docname = pdocname AND d.doctypeid = session_doctypeid(pdoctype) AND d.doctypeid IN (3, 4, 6)
   LIMIT 1;
END;

-- The parameters of a plain search: the query and the compression level.
CREATE FUNCTION session_searchparameters(pquery text) RETURNS text[]
LANGUAGE sql IMMUTABLE
RETURN ARRAY['query=' || pquery, 'compressionlevel=-2'];

-- The union, as a range array, of the leaves of every existing metadata
-- document that the query finds.
CREATE FUNCTION session_searchleaves(pquery text) RETURNS int4[]
LANGUAGE plpgsql STABLE SET search_path FROM CURRENT AS $$
DECLARE
  parameters text[] := session_searchparameters(pquery);
BEGIN
  RETURN (SELECT kv_int4_agg('m', d.subleavesmixedrange, 'r')
            FROM (SELECT e.docname, e.doctype FROM "Metadata".elasticsearchscroll e
                   WHERE e.param = parameters AND e.doctype IN ('partmetadata', 'linkmetadata', 'instancemetadata')) h
            JOIN "Metadata"."JsonExistingMetadataDocuments" d
              ON d.docname = h.docname AND d.doctypeid = session_doctypeid(h.doctype));
END $$;

-- Identity cards.

CREATE FUNCTION getidcardsfromids(pids int[], pdoctype int, pdoctypestr text)
RETURNS TABLE (rids int4, rmd bytea, rmddocid text)
LANGUAGE plpgsql STABLE SET search_path FROM CURRENT AS $$
DECLARE
  names text[];
BEGIN
  SELECT array_agg(d.docname) INTO names FROM "Metadata"."JsonExistingMetadataDocuments" d
   WHERE d.doctypeid = pdoctype AND d.docid = ANY(pids);
  IF names IS NULL THEN
    RETURN;
  END IF;
  RETURN QUERY
    SELECT d.docid::int4, e.doccontent, e.docname
      FROM (SELECT f.docname, f.doccontent FROM "Metadata".elasticsearch f
             WHERE f.param = ARRAY['compressionlevel=-2'] AND f.doctype = pdoctypestr AND f.docname = ANY(names)) e
      JOIN "Metadata"."JsonExistingMetadataDocuments" d ON d.docname = e.docname AND d.doctypeid = pdoctype;
END $$;

CREATE FUNCTION getidcardsfrompartids(ppartid int[])
RETURNS TABLE (rpartid int4, rpartmd bytea, rpartmddocid text)
LANGUAGE sql STABLE SET search_path FROM CURRENT
BEGIN ATOMIC
  SELECT rids, rmd, rmddocid FROM getidcardsfromids(ppartid, 3, 'partmetadata');
END;

-- The search engine's attached documents of the given names, without their
-- data ("datab64"); no names, no query.
CREATE FUNCTION session_attacheddocuments(pnames text[])
RETURNS TABLE (rdocname text, rdoccontent bytea)
LANGUAGE plpgsql STABLE SET search_path FROM CURRENT AS $$
BEGIN
  IF coalesce(cardinality(pnames), 0) = 0 THEN
    RETURN;
  END IF;
  RETURN QUERY
    SELECT f.docname, f.doccontent FROM "Metadata".elasticsearch f
     WHERE f.param = ARRAY['compressionlevel=-2', 'sourceexcludefilter=datab64'] AND f.doctype = 'attacheddocument'
       AND f.docname = ANY(pnames);
END $$;

-- One row per depth from the root down to the instance. A level's attached
-- documents are gathered in id order (a name the search engine does not
-- know is left out); its annotation views, in view id order, only when
-- asked and the level is marked annotated (status bit 256). A view without
-- a type reads as type 0: an array element may not be null for the client.
CREATE FUNCTION getCompleteIdCardFromPartInstanceId(pinstanceid integer, pgetannotview boolean)
RETURNS TABLE (rInstanceId int4, rSubLeafMinId int4, rSubLeafMaxId int4, rInstanceClassId int4, rDepth int4,
               rPartMd bytea, rLinkMd bytea, rInstanceMd bytea, rPartMdId text, rLinkMdId text,
               rInstanceMdId text, rStatusBitField int2, rAnnotViewIds int4[], rAnnoViewNames text[],
               rAnnotsCount int4[], rAnnotsType int4[], rAnnotsRasters text[], rIsInstanceLeaf boolean,
               rAttachedDocs bytea[], rXform bytea)
LANGUAGE plpgsql STABLE SET search_path FROM CURRENT AS $$
#variable_conflict use_column
DECLARE
  wanted record;
BEGIN
  SELECT i.subleafmin, i.subleafmax, i.depth INTO wanted
    FROM session_partinstances() i
   WHERE i.instanceid = pinstanceid LIMIT 1;
  IF NOT FOUND THEN
    RETURN;
  END IF;
  RETURN QUERY
  WITH chain AS (
    SELECT i.depth, kv_agg_keep_single(i.instanceid) AS instanceid, kv_agg_keep_single(i.subleafmin) AS subleafmin,
           kv_agg_keep_single(i.subleafmax) AS subleafmax, kv_agg_keep_single(i.instanceclassid) AS instanceclassid,
           kv_agg_keep_single(i.partid) AS partid, kv_agg_keep_single(i.linkid) AS linkid,
           kv_agg_keep_single(i.instancemdid) AS instancemdid, kv_agg_keep_single(i.statusbitfield) AS statusbitfield
      FROM session_partinstances() i
     WHERE int4range(i.subleafmin, i.subleafmax, '[]') @> int4range(wanted.subleafmin, wanted.subleafmax, '[]')
       AND i.depth <= wanted.depth
     GROUP BY i.depth),
  placed AS (SELECT c.*, lag(c.partid) OVER (ORDER BY c.depth) AS parentpartid FROM chain c),
  parts AS (SELECT * FROM getidcardsfromids(ARRAY(SELECT partid FROM chain), 3, 'partmetadata')),
  links AS (SELECT * FROM getidcardsfromids(ARRAY(SELECT linkid FROM chain), 4, 'linkmetadata')),
  instances AS (SELECT * FROM getidcardsfromids(ARRAY(SELECT instancemdid FROM chain), 6, 'instancemetadata')),
  attachments AS (
    SELECT l.instanceid, l.attacheddocid, a.docname AS attacheddocname
      FROM chain c
      JOIN "Metadata"."PartInstances2AttachedDocuments" l ON l.instanceid = c.instanceid
      JOIN "Metadata"."JsonAttachedDocuments" a ON a.docid = l.attacheddocid
     WHERE a.docname <> ''),
  attached AS (SELECT * FROM session_attacheddocuments(ARRAY(SELECT DISTINCT attacheddocname FROM attachments))),
  documents AS (
    SELECT t.instanceid, array_agg(d.rdoccontent ORDER BY t.attacheddocid) AS contents
      FROM attachments t JOIN attached d ON d.rdocname = t.attacheddocname
     WHERE d.rdoccontent IS NOT NULL
     GROUP BY t.instanceid),
  views AS (
    SELECT c.depth, array_agg(w.annotationviewid ORDER BY w.annotationviewid) AS ids,
           array_agg(w.viewname ORDER BY w.annotationviewid) AS names,
           array_agg(w.annotationcount ORDER BY w.annotationviewid) AS counts,
           array_agg(coalesce(w.typeid, 0) ORDER BY w.annotationviewid) AS types,
           array_agg(w.usedrasters::text ORDER BY w.annotationviewid) AS rasters
      FROM chain c
      JOIN "Metadata"."AnnotationDoc2Part" ap ON ap.partid = c.partid
      JOIN "Metadata"."AnnotationViews" w ON w.annotationdocid = ap.annotationdocid
     WHERE pgetannotview AND (c.statusbitfield & 256) <> 0
     GROUP BY c.depth)
  SELECT p.instanceid, p.subleafmin, p.subleafmax, p.instanceclassid, p.depth,
         (SELECT rmd FROM parts WHERE rids = p.partid LIMIT 1),
         (SELECT rmd FROM links WHERE rids = p.linkid LIMIT 1),
         (SELECT rmd FROM instances WHERE rids = p.instancemdid LIMIT 1),
         p.partid::text,
         (SELECT rmddocid FROM links WHERE rids = p.linkid LIMIT 1),
         (SELECT rmddocid FROM instances WHERE rids = p.instancemdid LIMIT 1),
         p.statusbitfield::int2, v.ids, v.names, v.counts, v.types, v.rasters,
         p.subleafmin = p.instanceid AND p.subleafmax = p.instanceid,
         (SELECT d.contents FROM documents d WHERE d.instanceid = p.instanceid),
         (SELECT x.xform FROM "Metadata"."PartsChildsXform" x
           WHERE x.partid = p.parentpartid AND x.linkid = p.linkid LIMIT 1)
    FROM placed p LEFT JOIN views v ON v.depth = p.depth ORDER BY p.depth;
END $$;

CREATE FUNCTION getCompleteIdCardFromPartInstanceIds(pinstanceid integer[], pgetannotview boolean)
RETURNS TABLE (rInstanceGrpId int4, rInstanceId int4, rSubLeafMinId int4, rSubLeafMaxId int4, rInstanceClassId int4,
               rDepth int4, rPartMd bytea, rLinkMd bytea, rInstanceMd bytea, rPartMdId text, rLinkMdId text,
               rInstanceMdId text, rStatusBitField int2, rAnnotViewIds int4[], rAnnoViewNames text[],
               rAnnotsCount int4[], rAnnotsType int4[], rAnnotsRasters text[], rIsInstanceLeaf boolean,
               rAttachedDocs bytea[], rXform bytea)
LANGUAGE sql STABLE SET search_path FROM CURRENT
BEGIN ATOMIC
  SELECT u.id, c.* FROM unnest(pinstanceid) WITH ORDINALITY AS u(id, k),
         LATERAL getCompleteIdCardFromPartInstanceId(u.id, pgetannotview) AS c
   ORDER BY u.k, c.rDepth;
END;

CREATE FUNCTION getXFormOfInstance(piid int4) RETURNS bytea[]
LANGUAGE sql STABLE SET search_path FROM CURRENT
BEGIN ATOMIC
  SELECT array_agg(c.rXform ORDER BY c.rDepth) FROM getCompleteIdCardFromPartInstanceId(piid, false) AS c
   WHERE c.rDepth > 0;
END;

-- Search.

CREATE FUNCTION searchInMetadata(pelasticsearchquery text, pfdwsearchparam text[], limitcount integer,
                                 visibilityctxid int8, confctxid int8, plimitresultstovisibilityctx boolean)
RETURNS TABLE (rdocid int4, rdocname text, rdoctypeid int2, rscore real, rdoccontent bytea, rhighlights bytea,
               rinvisibilityctx boolean, rallleavesrangearray int4[])
LANGUAGE plpgsql STABLE SET search_path FROM CURRENT AS $$
DECLARE
  visleaves int4[];
  keep int4[];
  visbits int4multirange;
  keepbits int4multirange;
  hit record;
  doc record;
  kept int := 0;
  inside boolean;
  maxleaf int4;
  parameters text[] := session_searchparameters(pelasticsearchquery);
BEGIN
  SELECT partinstancesleavesrangecache INTO visleaves FROM "VisibilityCtx" WHERE ctxid = visibilityctxid;
  visbits := kv_int4range_bitfield(visleaves);
  IF visbits IS NULL THEN
    RAISE EXCEPTION 'Need a valid filter context';
  END IF;
  IF plimitresultstovisibilityctx THEN
    keep := visleaves;
  ELSE
    SELECT partinstancesleavesrangecache INTO keep FROM "ConfCtx" WHERE ctxid = confctxid;
    IF keep IS NULL THEN
      RAISE EXCEPTION 'Need a valid conf context';
    END IF;
  END IF;
  IF cardinality(keep) = 0 THEN
    RETURN;
  END IF;
  keepbits := kv_int4range_bitfield(keep);
  -- The hits come in the search engine's order: the cursor is not joined.
  FOR hit IN SELECT e.docname, e.doctype, e.score, e.doccontent, e.highlights FROM "Metadata".elasticsearchscroll e
              WHERE e.param = parameters || coalesce(pfdwsearchparam, '{}')
                AND e.doctype IN ('partmetadata', 'linkmetadata', 'instancemetadata') LOOP
    SELECT * INTO doc FROM session_hitdocument(hit.docname, hit.doctype);
    CONTINUE WHEN doc.rdocid IS NULL;
    inside := kv_bitfield_overlaps_mix(visbits, doc.rleaves);
    IF (plimitresultstovisibilityctx AND inside)
       OR (NOT plimitresultstovisibilityctx AND kv_bitfield_overlaps_mix(keepbits, doc.rleaves)) THEN
      rdocid := doc.rdocid;
      rdocname := hit.docname;
      rdoctypeid := doc.rdoctypeid;
      rscore := hit.score;
      rdoccontent := hit.doccontent;
      rhighlights := hit.highlights;
      rinvisibilityctx := inside;
      rallleavesrangearray := NULL;
      RETURN NEXT;
      kept := kept + 1;
      EXIT WHEN limitcount > 0 AND kept >= limitcount;
    END IF;
  END LOOP;
  SELECT max(instanceid) INTO maxleaf FROM "Metadata"."PartInstancesLeaves";
  rdocid := NULL; rdocname := NULL; rdoctypeid := NULL; rscore := NULL;
  rdoccontent := NULL; rhighlights := NULL; rinvisibilityctx := NULL;
  SELECT kv_int4range_intersection(keep, kv_int4_leaves_agg(d.subleavesmixedrange, maxleaf)) INTO rallleavesrangearray
    FROM (SELECT e.docname, e.doctype FROM "Metadata".elasticsearchscroll e
           WHERE e.param = parameters AND e.doctype IN ('partmetadata', 'linkmetadata', 'instancemetadata')) h
    JOIN "Metadata"."JsonExistingMetadataDocuments" d
      ON d.docname = h.docname AND d.doctypeid = session_doctypeid(h.doctype);
  RETURN NEXT;
END $$;

CREATE FUNCTION getInstancesFromMetadataDocIds(pmetadatadocids int4[], pvisibilityctx int8, pconfctx int8)
RETURNS TABLE (rinstanceclassid int4, rpartorlinkid int4, rinstanceidmixarray int4[], rsubleafmin int4,
               rsubleafmax int4)
LANGUAGE plpgsql STABLE SET search_path FROM CURRENT AS $$
DECLARE
  leaves int4[];
BEGIN
  IF pvisibilityctx > 0 THEN
    leaves := session_contextleaves(true, pvisibilityctx, 'invalid filter ctx content');
  ELSIF pconfctx > 0 THEN
    leaves := session_contextleaves(false, pconfctx, 'invalid conf ctx content');
  ELSE
    RAISE EXCEPTION 'need visibilityctx or confctx';
  END IF;
  RETURN QUERY
  WITH instances AS (SELECT * FROM session_partinstances()),
  matched AS (
    SELECT i.instanceclassid, i.partid AS docid, i.instanceid, i.subleafmin, i.subleafmax FROM instances i
     WHERE i.partid = ANY(pmetadatadocids)
    UNION ALL
    SELECT i.instanceclassid, i.linkid, i.instanceid, i.subleafmin, i.subleafmax FROM instances i
     WHERE i.linkid = ANY(pmetadatadocids)
    UNION ALL
    SELECT i.instanceclassid, i.instancemdid, i.instanceid, i.subleafmin, i.subleafmax FROM instances i
     WHERE i.instancemdid = ANY(pmetadatadocids))
  SELECT m.instanceclassid, m.docid, kv_int4_agg(m.instanceid, 'm'), kv_agg_keep_single(m.subleafmin),
         kv_agg_keep_single(m.subleafmax)
    FROM matched m
   WHERE int4range(m.subleafmin, m.subleafmax, '[]') ^^@> leaves
   GROUP BY m.instanceclassid, m.docid
   ORDER BY m.instanceclassid, m.docid;
END $$;

-- Filter functions: one bytea array in, the range array of matching
-- leaves out.

CREATE FUNCTION filters_allpartinstances(p bytea[]) RETURNS int4[]
LANGUAGE sql STABLE SET search_path FROM CURRENT
RETURN session_rootrange();

CREATE FUNCTION filters_metadataelasticsearch(p bytea[]) RETURNS int4[]
LANGUAGE plpgsql STABLE SET search_path FROM CURRENT AS $$
DECLARE
  searched text;
BEGIN
  IF p[1] IS NULL THEN
    RETURN NULL;
  END IF;
  searched := convert_from(p[1], 'UTF8');
  IF searched = '' THEN
    RETURN '{}';
  END IF;
  RETURN coalesce(session_searchleaves(searched), '{}');
END $$;

CREATE FUNCTION filters_range(p bytea[]) RETURNS int4[]
LANGUAGE plpgsql STABLE SET search_path FROM CURRENT AS $$
DECLARE
  bounds float4[];
  result int4[];
BEGIN
  IF p[1] IS NULL THEN
    RAISE EXCEPTION 'Internal error in filters_range';
  END IF;
  IF cardinality(p) = 1 THEN
    RETURN filters_metadataelasticsearch(p);
  END IF;
  IF convert_from(p[1], 'UTF8') <> 'obbdiagonalsquared' THEN
    RAISE EXCEPTION 'Not implemented';
  END IF;
  bounds := coalesce(kv_float4_array_from_bytea(p[2]), '{}');
  IF cardinality(bounds) % 4 <> 0 THEN
    RAISE EXCEPTION 'Need 4 float4 per interval, got %', cardinality(bounds);
  END IF;
  IF cardinality(bounds) = 0 THEN
    RETURN '{}';
  END IF;
  SELECT kv_int4_agg(l.instanceid, 'r') INTO result
    FROM "Metadata"."PartInstancesLeaves" l JOIN "ZeRirAro"."Geometries" g ON g.geom_id = l.geometryinstanceid,
         LATERAL (SELECT kv_obbf_diagonal_squared(g.obb) AS d) AS diagonal
   WHERE EXISTS (SELECT 1 FROM generate_series(1, cardinality(bounds), 4) AS k
                  WHERE (diagonal.d > bounds[k] OR (bounds[k + 2] > 0.5 AND diagonal.d = bounds[k]))
                    AND (diagonal.d < bounds[k + 1] OR (bounds[k + 3] > 0.5 AND diagonal.d = bounds[k + 1])));
  RETURN result;
END $$;

CREATE FUNCTION filters_3dbox(p bytea[]) RETURNS int4[]
LANGUAGE plpgsql STABLE SET search_path FROM CURRENT AS $$
DECLARE
  margin float4[];
  enlarged bytea;
  inside boolean;
  result int4[];
BEGIN
  IF cardinality(p) IS DISTINCT FROM 3 THEN
    RETURN filters_allpartinstances(p);
  END IF;
  IF NOT kv_aabbf_is_valid(p[1]) THEN
    RAISE EXCEPTION 'Invalid aabb';
  END IF;
  margin := kv_float4_array_from_bytea(p[3]);
  IF coalesce(cardinality(margin), 0) <> 1 THEN
    RAISE EXCEPTION 'Need 1 float4 to represent numeric precision, got %', coalesce(cardinality(margin), 0);
  END IF;
  enlarged := kv_aabbf_enlarge(p[1], margin[1]);
  inside := coalesce(CASE WHEN length(p[2]) > 0 THEN get_byte(p[2], 0) <> 0 END, false);
  IF inside THEN
    SELECT kv_int4_agg(l.instanceid, 'r') INTO result
      FROM "Metadata"."PartInstancesLeaves" l JOIN "ZeRirAro"."Geometries" g ON g.geom_id = l.geometryinstanceid
     WHERE g.aabb ||@>|| enlarged;
  ELSE
    SELECT kv_int4_agg(l.instanceid, 'r') INTO result
      FROM "Metadata"."PartInstancesLeaves" l JOIN "ZeRirAro"."Geometries" g ON g.geom_id = l.geometryinstanceid
     WHERE g.aabb ||~~|| enlarged;
  END IF;
  RETURN result;
END $$;

CREATE FUNCTION filters_partinstanceidmixarray(p bytea[]) RETURNS int4[]
LANGUAGE plpgsql STABLE SET search_path FROM CURRENT AS $$
DECLARE
  ids int4[];
  result int4[];
BEGIN
  IF p[1] IS NULL THEN
    RETURN NULL;
  END IF;
  ids := kv_int4setconv_int4('m', kv_int4_array_from_bytea(p[1]), 'r');
  -- One range at a time, so that the instance id indexes answer.
  SELECT kv_int4_agg(i.subleafmin, i.subleafmax, 'r') INTO result
    FROM (SELECT ids[k] AS lo, ids[k + 1] AS hi FROM generate_series(1, cardinality(ids), 2) AS k) AS r
    JOIN session_partinstances() i
      ON i.instanceid BETWEEN r.lo AND r.hi;
  RETURN result;
END $$;

-- Filters, solvers and contexts.

-- The next id of the session's objects; `pmessage` when there is none.
CREATE FUNCTION session_nextid(pmessage text) RETURNS int8
LANGUAGE plpgsql VOLATILE SET search_path FROM CURRENT AS $$
DECLARE
  id int8 := nextval('"SequenceObjectId"');
BEGIN
  IF id IS NULL THEN
    RAISE EXCEPTION '%', pmessage;
  END IF;
  RETURN id;
END $$;

CREATE FUNCTION filters_createfilter(functionname text) RETURNS int8
LANGUAGE plpgsql VOLATILE SET search_path FROM CURRENT AS $$
DECLARE
  id int8;
BEGIN
  PERFORM session_checkfilterfunction(functionname);
  id := session_nextid('Fail to generate filter id');
  INSERT INTO "Filters" (filterid, functionname) VALUES (id, functionname);
  RETURN id;
END $$;

CREATE FUNCTION filters_createsolver() RETURNS int8
LANGUAGE plpgsql VOLATILE SET search_path FROM CURRENT AS $$
DECLARE
  id int8 := session_nextid('Fail to generate solver id');
BEGIN
  INSERT INTO "Solvers" (solverid) VALUES (id);
  RETURN id;
END $$;

CREATE FUNCTION filters_update(pfilterid int8, pfunctionparameters bytea[], pinvert boolean) RETURNS text
LANGUAGE plpgsql VOLATILE SET search_path FROM CURRENT AS $$
DECLARE
  stored "Filters"%ROWTYPE;
  started timestamptz := clock_timestamp();
  evaluate boolean;
  result int4[];
  leaves int4[];
BEGIN
  SELECT * INTO stored FROM "Filters" WHERE filterid = pfilterid FOR UPDATE;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Invalid filter id %', pfilterid;
  END IF;
  evaluate := stored.functionparameters IS NULL OR stored.functionparameters IS DISTINCT FROM pfunctionparameters;
  IF NOT evaluate AND stored.invertresult IS NOT DISTINCT FROM pinvert THEN
    RETURN '';
  END IF;
  IF evaluate THEN
    SELECT f.functionresultcache INTO result FROM "Filters" f
     WHERE f.functionname = stored.functionname AND f.filterid <> pfilterid
       AND f.functionparameters = pfunctionparameters AND f.functionresultcache IS NOT NULL
     LIMIT 1;
    IF NOT FOUND THEN
      BEGIN
        result := session_evaluatefilter(stored.functionname, pfunctionparameters);
      EXCEPTION WHEN OTHERS THEN
        UPDATE "Filters" SET functionparameters = NULL, functionresultcache = NULL,
                             partinstancesleavesrangecache = NULL, cachetimestamp = clock_timestamp()
         WHERE filterid = pfilterid;
        RETURN 'Error ' || SQLSTATE || ' (' || SQLERRM || ')';
      END;
    END IF;
  ELSE
    result := stored.functionresultcache;
  END IF;
  leaves := CASE WHEN pinvert THEN kv_int4range_exclusion(session_rootrange(), result) ELSE result END;
  UPDATE "Filters" SET functionparameters = pfunctionparameters, invertresult = pinvert,
                       functionresultcache = result, partinstancesleavesrangecache = leaves,
                       cachetimestamp = clock_timestamp(), updatetime = clock_timestamp() - started
   WHERE filterid = pfilterid;
  RETURN '';
END $$;

CREATE FUNCTION filters_getfiltercontent(pvisibilityctxid int8, pconfctxid int8, pfunctionname text,
                                         pfunctionparameters bytea[]) RETURNS int4[]
LANGUAGE plpgsql VOLATILE SET search_path FROM CURRENT AS $$
DECLARE
  result int4[] := session_evaluatefilter(pfunctionname, pfunctionparameters);
BEGIN
  IF pvisibilityctxid <> 0 THEN
    result := kv_int4range_intersection(result, session_contextleaves(true, pvisibilityctxid, 'Invalid visibility context id'));
  ELSE
    result := kv_int4range_intersection(result, session_contextleaves(false, pconfctxid, 'Invalid conf context id'));
  END IF;
  RETURN kv_int4setconv_int4('r', coalesce(result, '{}'), 'm');
END $$;

CREATE FUNCTION filters_solve(psolverid int8, pfilterlist int8[], poplist int2[], pconfctxid int8,
                              pvisibilityctxid int8) RETURNS int4[]
LANGUAGE plpgsql VOLATILE SET search_path FROM CURRENT AS $$
DECLARE
  solver "Solvers"%ROWTYPE;
  started timestamptz := clock_timestamp();
  times timestamp[];
  ctxtime timestamp;
  ctxleaves int4[];
  missing int8;
  leaves int4[];
BEGIN
  IF coalesce(cardinality(pfilterlist), 0) <> coalesce(cardinality(poplist), 0) THEN
    RAISE EXCEPTION 'Invalid parameters input lists should have the same size';
  END IF;
  SELECT u.id INTO missing FROM unnest(pfilterlist) AS u(id)
   WHERE u.id IS NULL OR NOT EXISTS (SELECT 1 FROM "Filters" f WHERE f.filterid = u.id) LIMIT 1;
  IF FOUND THEN
    RAISE EXCEPTION 'Invalid filter id %', missing;
  END IF;
  SELECT array_agg(f.cachetimestamp ORDER BY u.k) INTO times
    FROM unnest(pfilterlist) WITH ORDINALITY AS u(id, k) JOIN "Filters" f ON f.filterid = u.id;
  IF pvisibilityctxid <> 0 THEN
    IF pconfctxid <> 0 THEN
      RAISE EXCEPTION 'Could not use conf context with visibility context';
    END IF;
    SELECT c.cachetimestamp, c.partinstancesleavesrangecache INTO ctxtime, ctxleaves
      FROM "VisibilityCtx" c WHERE c.ctxid = pvisibilityctxid;
    IF NOT FOUND THEN
      RAISE EXCEPTION 'Invalid visibility context id';
    END IF;
  ELSE
    SELECT c.cachetimestamp, c.partinstancesleavesrangecache INTO ctxtime, ctxleaves
      FROM "ConfCtx" c WHERE c.ctxid = pconfctxid;
    IF NOT FOUND THEN
      RAISE EXCEPTION 'Invalid conf context id';
    END IF;
  END IF;
  SELECT * INTO solver FROM "Solvers" WHERE solverid = psolverid FOR UPDATE;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Invalid solver id %', psolverid;
  END IF;
  IF solver.partinstancesleavesrangecache IS NOT NULL
     AND solver.filterlist IS NOT DISTINCT FROM pfilterlist AND solver.oplist IS NOT DISTINCT FROM poplist
     AND solver.filterstimestamp IS NOT DISTINCT FROM times
     AND solver.confctx IS NOT DISTINCT FROM pconfctxid AND solver.visibilityctx IS NOT DISTINCT FROM pvisibilityctxid
     AND (CASE WHEN pvisibilityctxid <> 0 THEN solver.visibilityctxtimestamp ELSE solver.confctxtimestamp END)
         IS NOT DISTINCT FROM ctxtime THEN
    RETURN kv_int4setconv_int4('r', solver.partinstancesleavesrangecache, 'm');
  END IF;
  SELECT kv_int4range_op_agg(f.partinstancesleavesrangecache, u.op ORDER BY u.k) INTO leaves
    FROM unnest(pfilterlist, poplist) WITH ORDINALITY AS u(id, op, k) JOIN "Filters" f ON f.filterid = u.id;
  leaves := coalesce(kv_int4range_intersection(leaves, ctxleaves), '{}');
  UPDATE "Solvers" SET filterlist = pfilterlist, oplist = poplist, filterstimestamp = times,
                       confctx = pconfctxid,
                       confctxtimestamp = CASE WHEN pvisibilityctxid = 0 THEN ctxtime END,
                       visibilityctx = pvisibilityctxid,
                       visibilityctxtimestamp = CASE WHEN pvisibilityctxid <> 0 THEN ctxtime END,
                       partinstancesleavesrangecache = leaves, cachetimestamp = clock_timestamp(),
                       updatetime = clock_timestamp() - started
   WHERE solverid = psolverid;
  RETURN kv_int4setconv_int4('r', leaves, 'm');
END $$;

CREATE FUNCTION filters_searchcontextupdate(pcontextid int8, psolverlist int8[], psolveroplist int2[],
                                            psolverranklist int2[], pConfContextId int8, pInitWithAll boolean)
RETURNS boolean
LANGUAGE plpgsql VOLATILE SET search_path FROM CURRENT AS $$
DECLARE
  started timestamptz := clock_timestamp();
  times timestamp[];
  leaves int4[];
  missing int8;
BEGIN
  IF coalesce(cardinality(psolverlist), 0) <> coalesce(cardinality(psolveroplist), 0)
     OR coalesce(cardinality(psolverlist), 0) <> coalesce(cardinality(psolverranklist), 0) THEN
    RAISE EXCEPTION 'Invalid parameters input lists should have the same size';
  END IF;
  SELECT u.id INTO missing FROM unnest(psolverlist) AS u(id)
   WHERE u.id IS NULL OR NOT EXISTS (SELECT 1 FROM "Solvers" s WHERE s.solverid = u.id) LIMIT 1;
  IF FOUND THEN
    RAISE EXCEPTION 'Invalid solver id %', missing;
  END IF;
  SELECT array_agg(s.cachetimestamp ORDER BY u.rank, u.k) INTO times
    FROM unnest(psolverlist, psolverranklist) WITH ORDINALITY AS u(id, rank, k) JOIN "Solvers" s ON s.solverid = u.id;
  WITH folded AS (
    SELECT CASE WHEN pConfContextId <> 0 THEN session_contextleaves(false, pConfContextId, 'Invalid conf context id')
                ELSE session_rootrange() END AS leaves, 1::int2 AS op, (-32767)::int2 AS rank, 0::int8 AS k
     WHERE pInitWithAll
    UNION ALL
    SELECT s.partinstancesleavesrangecache, u.op, u.rank, u.k
      FROM unnest(psolverlist, psolveroplist, psolverranklist) WITH ORDINALITY AS u(id, op, rank, k)
      JOIN "Solvers" s ON s.solverid = u.id)
  SELECT kv_int4range_op_agg(f.leaves, f.op ORDER BY f.rank, f.k) INTO leaves FROM folded f;
  UPDATE "VisibilityCtx" SET partinstancesleavesrangecache = leaves, solverlist = psolverlist,
                             solveroplist = psolveroplist, solverranklist = psolverranklist,
                             confctx = pConfContextId, initwithall = pInitWithAll, solverstimestamp = times,
                             cachetimestamp = clock_timestamp(), updatetime = clock_timestamp() - started
   WHERE ctxid = pcontextid;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Invalid visibility context id';
  END IF;
  RETURN true;
END $$;

CREATE FUNCTION filters_createvisibilitycontext() RETURNS int8
LANGUAGE plpgsql VOLATILE SET search_path FROM CURRENT AS $$
DECLARE
  id int8 := session_nextid('Fail to generate solver id');
BEGIN
  INSERT INTO "VisibilityCtx" (ctxid) VALUES (id);
  PERFORM filters_searchcontextupdate(id, '{}', '{}', '{}', 0, false);
  RETURN id;
END $$;

-- Configurations.

-- Works on the "Confs" of the caller's search path: the shared cache or the
-- session's copy.
CREATE FUNCTION confs_updateCache(pConfId text, pForceUpdate boolean) RETURNS boolean
LANGUAGE plpgsql VOLATILE AS $$
DECLARE
  conf record;
  links int4multirange;
  leaves int4[];
BEGIN
  SELECT c.query, c.partinstancesleavesrangecache INTO conf FROM "Confs" c WHERE c.confid = pConfId;
  IF NOT FOUND THEN
    RETURN false;
  END IF;
  IF NOT pForceUpdate AND conf.partinstancesleavesrangecache IS NOT NULL THEN
    RETURN true;
  END IF;
  SELECT coalesce(range_agg(int4range(d.docid::int4, d.docid::int4, '[]')), '{}') INTO links
    FROM (SELECT e.docname FROM "Metadata".elasticsearchscroll e
           WHERE e.param = ARRAY['query=' || coalesce(conf.query, ''), 'compressionlevel=-2']
             AND e.doctype = 'linkmetadata') h
    JOIN "Metadata"."JsonExistingMetadataDocuments" d ON d.docname = h.docname AND d.doctypeid = 4;
  SELECT kv_int4_agg('m', g.instanceleafmixarray, 'r') INTO leaves
    FROM "Metadata"."ConfiguredLinkIdHierarchyGroups" g
   WHERE coalesce(kv_int4_decode('r', g.linkrangearray), '{}') <@ links;
  UPDATE "Confs" SET partinstancesleavesrangecache = coalesce(leaves, '{}'), cachetimestamp = clock_timestamp()
   WHERE confid = pConfId;
  RETURN true;
END $$;

CREATE FUNCTION conf_contextupdate(pcontextid int8, pconfids text[]) RETURNS TABLE (rpiids int4[])
LANGUAGE plpgsql VOLATILE SET search_path FROM CURRENT AS $$
DECLARE
  started timestamptz := clock_timestamp();
  own text := current_schema();
  saved text := current_setting('search_path');
  stored record;
  listed text;
  ids text[];
  times timestamp[];
  leaves int4[];
BEGIN
  -- The shared cache, through the same function: transaction-local, so an
  -- error on the way leaves no session on the shared schema.
  PERFORM set_config('search_path', '"MetadataCache", public', true);
  FOR listed IN SELECT DISTINCT u.id FROM unnest(pconfids) AS u(id) WHERE u.id IS NOT NULL LOOP
    EXECUTE format('SELECT %I.confs_updatecache($1, false)', own) USING listed;
  END LOOP;
  PERFORM set_config('search_path', saved, true);

  INSERT INTO "Confs" AS s (confid, json, query, confdocseq, lastconforlinkmdseq, partinstancesleavesrangecache,
                            cachetimestamp)
  SELECT m.confid, m.json, m.query, m.confdocseq, m.lastconforlinkmdseq, m.partinstancesleavesrangecache,
         m.cachetimestamp
    FROM "MetadataCache"."Confs" m WHERE m.confid = ANY(pconfids)
  ON CONFLICT (confid) DO UPDATE SET json = excluded.json, query = excluded.query,
      partinstancesleavesrangecache = excluded.partinstancesleavesrangecache, cachetimestamp = excluded.cachetimestamp
   WHERE s.cachetimestamp IS NULL OR s.cachetimestamp IS DISTINCT FROM excluded.cachetimestamp;
  PERFORM confs_updateCache(u.id, false) FROM unnest(pconfids) AS u(id) WHERE u.id IS NOT NULL;

  SELECT c.confids, c.conftimestamps, c.partinstancesleavesrangecache INTO stored
    FROM "ConfCtx" c WHERE c.ctxid = pcontextid FOR UPDATE;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Invalid conf context id';
  END IF;
  -- The listed ids, known or not: a list of unknown configurations selects
  -- nothing, only an empty list selects the whole build.
  SELECT array_agg(u.id ORDER BY u.id), array_agg(c.cachetimestamp ORDER BY u.id) INTO ids, times
    FROM (SELECT DISTINCT l.id FROM unnest(pconfids) AS l(id) WHERE l.id IS NOT NULL) u
    LEFT JOIN "Confs" c ON c.confid = u.id;
  IF stored.partinstancesleavesrangecache IS NOT NULL AND stored.confids IS NOT DISTINCT FROM ids
     AND stored.conftimestamps IS NOT DISTINCT FROM times THEN
    rpiids := stored.partinstancesleavesrangecache;
    RETURN NEXT;
    RETURN;
  END IF;
  IF ids IS NULL THEN
    SELECT ARRAY[min(l.instanceid), max(l.instanceid)] INTO leaves FROM "Metadata"."PartInstancesLeaves" l
     HAVING count(*) > 0;
  ELSE
    SELECT kv_int4range_op_agg(c.partinstancesleavesrangecache, 1::int2) INTO leaves
      FROM "Confs" c WHERE c.confid = ANY(ids);
  END IF;
  leaves := coalesce(leaves, '{}');
  UPDATE "ConfCtx" SET partinstancesleavesrangecache = leaves, confids = ids, conftimestamps = times,
                       cachetimestamp = clock_timestamp(), updatetime = clock_timestamp() - started
   WHERE ctxid = pcontextid;
  rpiids := leaves;
  RETURN NEXT;
END $$;

CREATE FUNCTION conf_createconfcontext() RETURNS int8
LANGUAGE plpgsql VOLATILE SET search_path FROM CURRENT AS $$
DECLARE
  id int8 := session_nextid('Fail to generate solver id');
BEGIN
  INSERT INTO "ConfCtx" (ctxid) VALUES (id);
  PERFORM conf_contextupdate(id, '{}');
  RETURN id;
END $$;

-- Rights: the role works in its schema only through the rights below.
REVOKE ALL ON SCHEMA ${USER_SCHEMA} FROM PUBLIC;
REVOKE ALL ON SCHEMA ${USER_SCHEMA} FROM ${USER_ROLE};
GRANT USAGE ON SCHEMA ${USER_SCHEMA} TO ${USER_ROLE};
GRANT USAGE ON SEQUENCE "SequenceObjectId" TO ${USER_ROLE};
GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA ${USER_SCHEMA} TO ${USER_ROLE};
GRANT SELECT, INSERT, UPDATE, DELETE, TRUNCATE ON ALL TABLES IN SCHEMA ${USER_SCHEMA} TO ${USER_ROLE};
