-- The metadata side of a generation database: the schema "Metadata" that a
-- generation fills and a build carries, and the functions of
-- "MetadataGeneration" that empty it and put its part instances in their
-- final tables. Running it again empties both schemas.
DROP SCHEMA IF EXISTS "Metadata" CASCADE;
DROP SCHEMA IF EXISTS "MetadataGeneration" CASCADE;
CREATE SCHEMA "Metadata";
CREATE SCHEMA "MetadataGeneration";
CREATE EXTENSION IF NOT EXISTS lumerispgrangeoperators VERSION '3.0' CASCADE;
CREATE EXTENSION IF NOT EXISTS lumerispg3doperators VERSION '3.0' CASCADE;

-- Makes "Metadata" anew with the empty tables of a generation: the
-- documents by type (1 project, 2 attached, 3 part, 4 link and 6 instance
-- metadata, split into those whose document exists, with its time stamp,
-- and those only named; 5 configuration), the part instances, the parts'
-- child placements, the annotations and their rasters, the documents
-- attached to instances and the groups of configured link ids.
CREATE FUNCTION "MetadataGeneration".generation_cleantables() RETURNS boolean LANGUAGE plpgsql AS $$
DECLARE
  tablename text;
  typeid int2;
BEGIN
  DROP SCHEMA IF EXISTS "Metadata" CASCADE;
  CREATE SCHEMA "Metadata";

  CREATE TABLE "Metadata"."JsonDocuments" (
    docid int4 NOT NULL,
    docname text COLLATE "C" NOT NULL,
    ts int8 CHECK (ts >= 0),
    doctypeid int2 NOT NULL
  );
  -- The project, attached and configuration documents, a table each.
  FOR tablename, typeid IN SELECT * FROM (VALUES ('JsonProjectDocuments', 1), ('JsonAttachedDocuments', 2),
                                                 ('JsonConfDocuments', 5)) AS t LOOP
    EXECUTE format('CREATE TABLE "Metadata".%I (CONSTRAINT %I CHECK (doctypeid = %s), '
                   'CONSTRAINT %I PRIMARY KEY (docid), CONSTRAINT %I UNIQUE (docname)) '
                   'INHERITS ("Metadata"."JsonDocuments")',
                   tablename, tablename || '_check', typeid, tablename || '_id_pkey', tablename || '_name_unique');
  END LOOP;
  CREATE TABLE "Metadata"."JsonAllMetadataDocuments" (
    subleavesmixedrange int4[] NOT NULL DEFAULT '{}',
    CONSTRAINT "JsonAllMetadataDocuments_check" CHECK (doctypeid = ANY (ARRAY[3, 4, 6]))
  ) INHERITS ("Metadata"."JsonDocuments");
  CREATE TABLE "Metadata"."JsonExistingMetadataDocuments" (
    CONSTRAINT "JsonExistingMetadataDocuments_check" CHECK (ts IS NOT NULL),
    CONSTRAINT "JsonExistingMetadataDocuments_docid_unique" UNIQUE (doctypeid, docid),
    CONSTRAINT "JsonExistingMetadataDocuments_docname_unique" UNIQUE (doctypeid, docname)
  ) INHERITS ("Metadata"."JsonAllMetadataDocuments");
  CREATE TABLE "Metadata"."JsonUnknownMetadataDocuments" (
    CONSTRAINT "JsonUnknownMetadataDocuments_check" CHECK (ts IS NULL),
    CONSTRAINT "JsonUnknownMetadataDocuments_docid_unique" UNIQUE (doctypeid, docid),
    CONSTRAINT "JsonUnknownMetadataDocuments_docname_unique" UNIQUE (doctypeid, docname)
  ) INHERITS ("Metadata"."JsonAllMetadataDocuments");

  -- Filled here by the generation; generation_uploadinstances moves the
  -- rows into its two children.
  CREATE TABLE "Metadata"."PartInstances" (
    instanceid int4 NOT NULL,
    parentid int4 NOT NULL,
    partid int4 NOT NULL,
    subleafmin int4 NOT NULL,
    subleafmax int4 NOT NULL,
    depth int2 NOT NULL,
    statusbitfield int2 NOT NULL,
    linkid int4 NOT NULL,
    instanceclassid int4 NOT NULL DEFAULT 0,
    instancemdid int4 NOT NULL DEFAULT 0,
    geometryinstanceid int4 NOT NULL
  );
  CREATE TABLE "Metadata"."PartsChildsXform" (partid int4, linkid int4, xform bytea);
  CREATE TABLE "Metadata"."AnnotationDoc2Part" (annotationdocid int4, partid int4);
  CREATE TABLE "Metadata"."AnnotationViewTypes" (typeid int4 PRIMARY KEY, typename text);
  CREATE TABLE "Metadata"."AnnotationViews" (
    annotationviewid int4 PRIMARY KEY,
    annotationdocid int4,
    viewname text,
    typeid int4,
    annotationcount int4,
    uncompressedsize int4,
    viewdata bytea,
    usedrasters int4[]
  );
  CREATE TABLE "Metadata"."Rasters" (rasterid int4 PRIMARY KEY, rasterdata bytea, ext text);
  CREATE TABLE "Metadata"."PartInstances2AttachedDocuments" (instanceid int4, attacheddocid int4);
  CREATE TABLE "Metadata"."ConfiguredLinkIdHierarchyGroups" (
    linkrangearray int4[] NOT NULL,
    instanceleafmixarray int4[] NOT NULL,
    CONSTRAINT "ConfiguredLinkIdHierarchyGroups_linkrangearray_unique" UNIQUE (linkrangearray)
  );
  RETURN true;
END $$;

-- Puts every part instance in "PartInstancesLeaves" (no instance names it
-- as parent) or "PartInstancesNodes", and marks the ancestors of instances
-- with a conversion problem (bits 2 missing, 4 propagated) with bit 4, and
-- those of instances with an instanciation error (bits 8 part missing,
-- 16 loop detected, 32 propagated) with bit 32. A parent id of 0 means no
-- parent. Rows already distributed by an earlier call take part again, so
-- a second call changes nothing; the leaves keep their triangle counts.
CREATE FUNCTION "MetadataGeneration".generation_uploadinstances() RETURNS boolean LANGUAGE plpgsql AS $$
BEGIN
  CREATE TABLE IF NOT EXISTS "Metadata"."PartInstancesLeaves" (
    hdtrlcount int4 NOT NULL DEFAULT 0,
    CONSTRAINT "PartInstancesLeaves_instanceid_pkey" PRIMARY KEY (instanceid)
  ) INHERITS ("Metadata"."PartInstances");
  CREATE TABLE IF NOT EXISTS "Metadata"."PartInstancesNodes" (
    CONSTRAINT "PartInstancesNodes_instanceid_pkey" PRIMARY KEY (instanceid)
  ) INHERITS ("Metadata"."PartInstances");

  CREATE TEMPORARY TABLE generation_instances ON COMMIT DROP AS
  SELECT p.instanceid, p.parentid, p.partid, p.subleafmin, p.subleafmax, p.depth, p.statusbitfield,
         p.linkid, p.instanceclassid, p.instancemdid, p.geometryinstanceid,
         coalesce(l.hdtrlcount, 0) AS hdtrlcount
    FROM "Metadata"."PartInstances" p
    LEFT JOIN "Metadata"."PartInstancesLeaves" l ON l.instanceid = p.instanceid AND p.tableoid = l.tableoid;
  -- Each step of the walk to the root looks its parents up by id: without
  -- the index every step scans the whole table, quadratic in the depth.
  CREATE INDEX ON generation_instances (instanceid);
  ANALYZE generation_instances;

  WITH RECURSIVE marked(instanceid, bits) AS (
    SELECT parentid, (CASE WHEN statusbitfield & 6 <> 0 THEN 4 ELSE 0 END)
                   | (CASE WHEN statusbitfield & 56 <> 0 THEN 32 ELSE 0 END)
      FROM generation_instances
     WHERE parentid <> 0 AND statusbitfield & 62 <> 0
    UNION
    SELECT p.parentid, m.bits
      FROM marked m JOIN generation_instances p ON p.instanceid = m.instanceid
     WHERE p.parentid <> 0
  )
  UPDATE generation_instances i SET statusbitfield = (i.statusbitfield | b.bits)::int2
    FROM (SELECT instanceid, bit_or(bits) AS bits FROM marked GROUP BY instanceid) b
   WHERE b.instanceid = i.instanceid;

  TRUNCATE "Metadata"."PartInstances", "Metadata"."PartInstancesLeaves", "Metadata"."PartInstancesNodes";
  INSERT INTO "Metadata"."PartInstancesNodes"
  SELECT instanceid, parentid, partid, subleafmin, subleafmax, depth, statusbitfield, linkid,
         instanceclassid, instancemdid, geometryinstanceid
    FROM generation_instances i
   WHERE EXISTS (SELECT 1 FROM generation_instances c
                  WHERE c.parentid = i.instanceid AND c.parentid <> 0 AND c.instanceid <> i.instanceid);
  INSERT INTO "Metadata"."PartInstancesLeaves"
  SELECT instanceid, parentid, partid, subleafmin, subleafmax, depth, statusbitfield, linkid,
         instanceclassid, instancemdid, geometryinstanceid, hdtrlcount
    FROM generation_instances i
   WHERE NOT EXISTS (SELECT 1 FROM generation_instances c
                      WHERE c.parentid = i.instanceid AND c.parentid <> 0 AND c.instanceid <> i.instanceid);
  DROP TABLE generation_instances;
  RETURN true;
END $$;

SELECT "MetadataGeneration".generation_cleantables();

-- The generation's side of the statistics of the build it made last (a
-- restored build reports its own tables): that build's properties (null
-- before any build), then "geometry": "Source models", the needed source
-- models by mirror state, each a count and a percentage of the needed ones,
-- and "stats", the per-model figures of the mirror (min, avg, max, total;
-- triangles are indices divided by 3, times in milliseconds).
CREATE FUNCTION "MetadataGeneration".generateStatistics() RETURNS text LANGUAGE plpgsql STABLE AS $$
DECLARE
  props json;
  models json;
  stats json;
BEGIN
  IF to_regclass('"ZeRirAro"."BuildProperties"') IS NOT NULL THEN
    EXECUTE 'SELECT jsondata FROM "ZeRirAro"."BuildProperties" WHERE id = 1' INTO props;
  END IF;
  -- One pass over the needed models; every state is a count and its share.
  SELECT json_object_agg(state.name, json_build_object('count', state.n, 'percent',
           to_char(CASE WHEN tally.needed = 0 THEN 0 ELSE 100.0 * state.n / tally.needed END, 'FM990.0')
           || '%') ORDER BY state.k)
    INTO models
    FROM (SELECT count(*) AS needed,
                 count(*) FILTER (WHERE s.mirrored IS NOT TRUE) AS unmirrored,
                 count(*) FILTER (WHERE s.mirrored AND s.icount = 0 AND s.icountrm = 0) AS emptied,
                 count(*) FILTER (WHERE s.mirrored AND s.icount = 0 AND s.icountrm <> 0) AS cleanedout,
                 count(*) FILTER (WHERE s.mirrored AND s.icountrm <> 0) AS cleaned,
                 count(*) FILTER (WHERE s.mirrored AND s.icount > 0) AS available
            FROM "ZeRirAroGeneration"."SourceModelsNeeded" w
            LEFT JOIN "ZeRirAroGeneration"."SourceModels" s USING (source_model_id)) tally,
         LATERAL (VALUES (1, 'needed', tally.needed), (2, 'not mirrored', tally.unmirrored),
                         (3, 'empty before cleanup', tally.emptied), (4, 'empty after cleanup', tally.cleanedout),
                         (5, 'cleaned', tally.cleaned), (6, 'available HD', tally.available)) AS state(k, name, n);
  WITH mirrored AS (
    SELECT s.* FROM "ZeRirAroGeneration"."SourceModels" s WHERE s.mirrored),
  samples(k, v) AS (
    SELECT 1, icount / 3 FROM mirrored WHERE icount > 0
    UNION ALL SELECT 2, icountrm / 3 FROM mirrored
    UNION ALL SELECT 3, mirroring_time FROM mirrored
    UNION ALL SELECT 4, count(g.geom_id)
                FROM mirrored m LEFT JOIN "ZeRirAroGeneration"."Geometries" g
                  ON g.source_model_id = m.source_model_id GROUP BY m.source_model_id
    UNION ALL SELECT 5, count(sm.material_idx)
                FROM mirrored m LEFT JOIN "ZeRirAroGeneration"."SourceModelsMaterials" sm
                  ON sm.source_model_id = m.source_model_id GROUP BY m.source_model_id),
  named(k, name) AS (VALUES (1, 'trl/source model (HD)'), (2, 'removed trl/source model (by mirror)'),
                            (3, 'source model mirroring time'), (4, 'geom instance/source model'),
                            (5, 'material/source model'))
  SELECT json_object_agg(named.name, json_build_object('min', coalesce(f.lo, 0), 'avg', coalesce(f.mean, 0),
           'max', coalesce(f.hi, 0), 'total', coalesce(f.total, 0)) ORDER BY named.k)
    INTO stats
    FROM named LEFT JOIN (SELECT k, min(v) AS lo, round(avg(v), 3) AS mean, max(v) AS hi, sum(v) AS total
                            FROM samples GROUP BY k) f ON f.k = named.k;
  RETURN json_build_object('properties', props,
                           'geometry', json_build_object('Source models', models, 'stats', stats))::text;
END $$;
