SET client_min_messages TO WARNING;
DELETE FROM "MetadataGeneration"."Version";
INSERT INTO "MetadataGeneration"."Version" (major, minor) VALUES (5, 0);

ALTER TABLE "ZeRirAroGeneration"."SourceModelsVersions" DROP COLUMN IF EXISTS lowdef_version;
ALTER TABLE "ZeRirAroGeneration"."SourceModelsVersions" DROP COLUMN IF EXISTS lowdef_trlcount;

DROP EXTENSION IF EXISTS lumerispgrangeoperators CASCADE;
CREATE EXTENSION lumerispgrangeoperators VERSION '2.0' CASCADE;

CREATE SEQUENCE IF NOT EXISTS "ZeRirAroGeneration".build_id_seq;

DROP FUNCTION IF EXISTS "MetadataGeneration".generation_cleantables();
-- Empties a generation's metadata: the schema is made anew with the
-- document tables of a build and the empty tables a generation fills.
CREATE FUNCTION "MetadataGeneration".generation_cleantables() RETURNS BOOLEAN AS $$
BEGIN
  DROP SCHEMA IF EXISTS "Metadata" CASCADE;
  CREATE SCHEMA "Metadata";
  CREATE TABLE "Metadata"."JsonDocuments" (
    docid integer NOT NULL, docname text NOT NULL COLLATE "C", ts int8 DEFAULT 0,
    doctypeid int2 NOT NULL, CHECK (ts >= 0));
  CREATE TABLE "Metadata"."JsonAttachedDocuments" (
    CHECK (doctypeid = 2 AND docid IS NOT NULL AND docname IS NOT NULL))
    INHERITS ("Metadata"."JsonDocuments");
  CREATE TABLE "Metadata"."JsonProjectDocuments" (
    CHECK (doctypeid = 1 AND docid IS NOT NULL AND docname IS NOT NULL))
    INHERITS ("Metadata"."JsonDocuments");
  CREATE TABLE "Metadata"."JsonAllMetadataDocuments" (
    subleavesmixedrange int4[] NOT NULL DEFAULT '{}'::int4[],
    CHECK (doctypeid >= 3 AND doctypeid <= 4 AND docid IS NOT NULL AND docname IS NOT NULL))
    INHERITS ("Metadata"."JsonDocuments");
  CREATE TABLE "Metadata"."JsonExistingMetadataDocuments" (
    CHECK (doctypeid >= 3 AND doctypeid <= 4 AND docid IS NOT NULL AND docname IS NOT NULL
           AND ts IS NOT NULL))
    INHERITS ("Metadata"."JsonAllMetadataDocuments");
  CREATE TABLE "Metadata"."JsonUnknownMetadataDocuments" (
    CHECK (doctypeid >= 3 AND doctypeid <= 4 AND docid IS NOT NULL AND docname IS NOT NULL
           AND ts IS NULL))
    INHERITS ("Metadata"."JsonAllMetadataDocuments");
  CREATE TABLE "Metadata"."JsonConfDocuments" (
    CHECK (doctypeid = 5 AND docid IS NOT NULL AND docname IS NOT NULL))
    INHERITS ("Metadata"."JsonDocuments");
  ALTER TABLE "Metadata"."JsonAttachedDocuments"
    ADD CONSTRAINT "JsonAttachedDocuments_id_pkey" PRIMARY KEY (docid),
    ADD CONSTRAINT "JsonAttachedDocuments_name_unique" UNIQUE (docname);
  ALTER TABLE "Metadata"."JsonConfDocuments"
    ADD CONSTRAINT "JsonConfDocuments_id_pkey" PRIMARY KEY (docid),
    ADD CONSTRAINT "JsonConfDocuments_name_unique" UNIQUE (docname);
  ALTER TABLE "Metadata"."JsonProjectDocuments"
    ADD CONSTRAINT "JsonProjectDocuments_id_unique" PRIMARY KEY (docid),
    ADD CONSTRAINT "JsonProjectDocuments_name_unique" UNIQUE (docname);
  ALTER TABLE "Metadata"."JsonExistingMetadataDocuments"
    ADD CONSTRAINT "JsonExistingMetadataDocuments_docid_unique" UNIQUE (docid),
    ADD CONSTRAINT "JsonExistingMetadataDocuments_docname_unique" UNIQUE (docname);
  ALTER TABLE "Metadata"."JsonUnknownMetadataDocuments"
    ADD CONSTRAINT "JsonUnknownMetadataDocuments_docid_unique" UNIQUE (docid),
    ADD CONSTRAINT "JsonUnknownMetadataDocuments_docname_unique" UNIQUE (docname);

  CREATE TABLE "Metadata"."PartInstances" (
    instanceid integer NOT NULL, parentid integer NOT NULL, partid integer NOT NULL,
    subleafmin integer NOT NULL, subleafmax integer NOT NULL, depth smallint NOT NULL,
    statusbitfield smallint NOT NULL, linkid integer NOT NULL,
    geometryinstanceid integer NOT NULL);
  CREATE TABLE "Metadata"."PartsChildsXform" (partid integer, linkid integer, xform bytea);
  CREATE TABLE "Metadata"."AnnotationDoc2Part" (annotationdocid integer, partid integer);
  CREATE TABLE "Metadata"."AnnotationViewTypes" (typeid integer, typename text);
  CREATE TABLE "Metadata"."AnnotationViews" (
    annotationviewid integer, annotationdocid integer, viewname text, typeid int4,
    annotationcount integer, uncompressedsize integer, viewdata bytea, usedrasters int4[]);
  CREATE TABLE "Metadata"."Rasters" (rasterid integer, rasterdata bytea, ext text);
  CREATE TABLE "Metadata"."PartInstances2AttachedDocuments" (
    instanceid integer, attacheddocid integer);
  CREATE TABLE "Metadata"."LinkIdHierarchyGroups" (
    linkrangearray integer[], instanceleafmixarray integer[]);
  RETURN TRUE;
END
$$ LANGUAGE plpgsql;

DROP FUNCTION IF EXISTS "ZeRirAroGeneration".updateFileVersions();
-- Merges the caller's temp_file_versions (source_model_id, previous_etag,
-- highdef_version) into the source models' versions: a new value wins over
-- the stored one, a model only one side knows is kept.
CREATE FUNCTION "ZeRirAroGeneration".updateFileVersions() RETURNS boolean AS $$
BEGIN
  CREATE TEMPORARY TABLE merged_file_versions ON COMMIT DROP AS
    SELECT coalesce(n.source_model_id, c.source_model_id) AS source_model_id,
           coalesce(n.previous_etag, c.previous_etag) AS previous_etag,
           coalesce(n.highdef_version, c.highdef_version) AS highdef_version
      FROM pg_temp.temp_file_versions AS n
      FULL OUTER JOIN "ZeRirAroGeneration"."SourceModelsVersions" AS c
        ON c.source_model_id = n.source_model_id;
  DROP TABLE pg_temp.temp_file_versions;
  DROP TABLE "ZeRirAroGeneration"."SourceModelsVersions";
  CREATE TABLE "ZeRirAroGeneration"."SourceModelsVersions" AS SELECT * FROM merged_file_versions;
  DROP TABLE merged_file_versions;
  ALTER TABLE "ZeRirAroGeneration"."SourceModelsVersions"
    ADD CONSTRAINT "SourceModelsVersions_pkey" PRIMARY KEY (source_model_id),
    ADD CONSTRAINT "SourceModelsVersions_fkey" FOREIGN KEY (source_model_id)
      REFERENCES "ZeRirAroGeneration"."SourceModels" (source_model_id);
  RETURN TRUE;
END
$$ LANGUAGE plpgsql;

DROP FUNCTION IF EXISTS "ZeRirAroGeneration".createBuild(text, text[], text[]);
-- The tables of a build made from the generation: its properties, the
-- mirrored source models it needs (numbered from 1), their materials and
-- its geometric instances. The generation holds, per source model, whether
-- it is mirrored, its index and vertex counts and its oriented box
-- ("SourceModels"), its versions ("SourceModelsVersions"), its materials by
-- index ("SourceModelsMaterials") and the renumbered geometric instances
-- ("Geometries"). The build id names the build's database: anything but a
-- braced lower-case UUID is refused.
CREATE FUNCTION "ZeRirAroGeneration".createBuild(buildid text, custompropertiesname text[],
                                                  custompropertiesvalue text[])
RETURNS boolean AS $$
DECLARE
  vMaxGeometry int8;
BEGIN
  IF buildid IS NULL OR
     buildid !~ '^\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\}$' THEN
    RAISE EXCEPTION 'Invalid build id';
  END IF;
  IF coalesce(cardinality(custompropertiesname), 0) <> coalesce(cardinality(custompropertiesvalue), 0) THEN
    RAISE EXCEPTION 'input properties array should have the same length';
  END IF;

  DROP TABLE IF EXISTS "ZeRirAro"."BuildProperties" CASCADE;
  CREATE TABLE "ZeRirAro"."BuildProperties" (
    property_name text PRIMARY KEY, property_value text NOT NULL,
    CONSTRAINT "BuildProperties_namelength" CHECK (length(property_name) > 0));
  INSERT INTO "ZeRirAro"."BuildProperties"
    SELECT property_name, property_value FROM "ZeRirAroGeneration"."GenerationProperties";
  INSERT INTO "ZeRirAro"."BuildProperties" VALUES ('buildid', buildid);
  INSERT INTO "ZeRirAro"."BuildProperties" VALUES
    ('generationdate', to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS') || '+00:00');
  INSERT INTO "ZeRirAro"."BuildProperties"
    SELECT n, v FROM unnest(custompropertiesname, custompropertiesvalue) AS c(n, v);

  ALTER SEQUENCE "ZeRirAroGeneration".build_id_seq RESTART WITH 1;
  DROP TABLE IF EXISTS "ZeRirAro"."SourceModels" CASCADE;
  CREATE TABLE "ZeRirAro"."SourceModels" AS
    SELECT nextval('"ZeRirAroGeneration".build_id_seq')::int4 AS source_model_build_id, m.*
      FROM (SELECT s.source_model_id, s.icount, s.vcount, v.highdef_version
              FROM "ZeRirAroGeneration"."SourceModelsNeeded" AS n
              JOIN "ZeRirAroGeneration"."SourceModels" AS s USING (source_model_id)
              LEFT JOIN "ZeRirAroGeneration"."SourceModelsVersions" AS v USING (source_model_id)
             WHERE s.mirrored AND s.icount > 0 AND s.obb IS NOT NULL
             ORDER BY s.source_model_id) AS m;

  ALTER SEQUENCE "ZeRirAroGeneration".build_id_seq RESTART WITH 1;
  DROP TABLE IF EXISTS "ZeRirAro"."Materials" CASCADE;
  CREATE TABLE "ZeRirAro"."Materials" AS
    SELECT nextval('"ZeRirAroGeneration".build_id_seq')::int4 AS material_build_id, material_data
      FROM (SELECT DISTINCT gm.material_data
              FROM "ZeRirAroGeneration"."SourceModelsMaterials" AS gm
              JOIN "ZeRirAro"."SourceModels" AS s USING (source_model_id)
             ORDER BY gm.material_data) AS d;
  ALTER TABLE "ZeRirAro"."Materials" ADD CONSTRAINT "Materials_data_unique" UNIQUE (material_data);
  DROP TABLE IF EXISTS "ZeRirAro"."SourceModelsMaterials" CASCADE;
  CREATE TABLE "ZeRirAro"."SourceModelsMaterials" AS
    SELECT s.source_model_build_id,
           array_agg(m.material_build_id ORDER BY gm.material_idx) AS materials
      FROM "ZeRirAro"."SourceModels" AS s
      JOIN "ZeRirAroGeneration"."SourceModelsMaterials" AS gm USING (source_model_id)
      JOIN "ZeRirAro"."Materials" AS m ON m.material_data = gm.material_data
     GROUP BY s.source_model_build_id;

  DROP TABLE IF EXISTS "ZeRirAro"."Geometries" CASCADE;
  CREATE TABLE "ZeRirAro"."Geometries" AS
    SELECT g.geom_id_renumbered AS geom_id, g.source_model_id, g.xform, g.aabb
      FROM "ZeRirAroGeneration"."Geometries" AS g WHERE g.geom_id_renumbered > 0;
  ALTER TABLE "ZeRirAro"."Geometries"
    ADD CONSTRAINT "Geometries_aabbcheck" CHECK (aabb IS NULL OR length(aabb) = 24);
  SELECT max(geom_id) INTO vMaxGeometry FROM "ZeRirAro"."Geometries";
  IF vMaxGeometry IS NULL THEN
    RAISE EXCEPTION 'Geometries table is empty';
  END IF;
  IF vMaxGeometry > 16777215 THEN
    RAISE EXCEPTION 'Geometries table contains too many entries more than (2^24-1)';
  END IF;
  RETURN TRUE;
END
$$ LANGUAGE plpgsql;

DROP FUNCTION IF EXISTS "MetadataGeneration".generateStatistics();
-- The statistics of a build made from the generation as one JSON object: its
-- properties, counts, source-model geometry, metadata and the sizes of its
-- relations. Every "stats" member holds min, avg and max (and total where a
-- sum means something), null when there is nothing to measure; percentages
-- of nothing are 0. Per-model voxel, connexity and sub-geometry counts and
-- mirroring figures are the generation's.
CREATE FUNCTION "MetadataGeneration".generateStatistics() RETURNS TEXT AS $$
DECLARE
  vProperties json;
  vGeneral json;
  vSourceModels json;
  vGeometryStats json;
  vMetadataStats json;
  vStatusBits text := '';
  vSizes json;
  vNodeBits int8[];
  vLeafBits int8[];
  vNodes int8;
  vLeaves int8;
  vNames CONSTANT text[] := ARRAY['Displayable', 'Conversion Geometry Missing',
    'Conversion Geometry Propagated', 'Instanciation Error Part Missing',
    'Instanciation Error Loop Detected', 'Instanciation Error Propagated', 'Out Of Limit AABB',
    'Conversion Geometry Partial'];
BEGIN
  SELECT coalesce(json_object_agg(property_name, property_value ORDER BY property_name), '{}')
    INTO vProperties FROM "ZeRirAro"."BuildProperties";

  vGeneral := json_build_object(
    'material count', (SELECT count(material_build_id) FROM "ZeRirAro"."Materials"),
    'geometric instance count', (SELECT count(geom_id) FROM "ZeRirAro"."Geometries"),
    'part count',
      (SELECT count(*) FROM "Metadata"."JsonAllMetadataDocuments" WHERE doctypeid = 3),
    'instance node count', (SELECT count(instanceid) FROM "Metadata"."PartInstancesNodes"),
    'instance leaf count', (SELECT count(instanceid) FROM "Metadata"."PartInstancesLeaves"),
    'configured instance leaf count',
      (SELECT count(*) FROM "Metadata"."PartInstancesLeaves" AS l
        WHERE EXISTS (SELECT 1 FROM "Metadata"."JsonExistingMetadataDocuments" AS d
                       WHERE d.doctypeid = 4 AND d.docid = l.linkid)),
    'annotated parts count', (SELECT count(DISTINCT partid) FROM "Metadata"."AnnotationDoc2Part"),
    'annotation doc count',
      (SELECT count(DISTINCT annotationdocid) FROM "Metadata"."AnnotationDoc2Part"),
    'annotation view count', (SELECT count(annotationviewid) FROM "Metadata"."AnnotationViews"),
    'annotation count',
      (SELECT coalesce(sum(annotationcount), 0) FROM "Metadata"."AnnotationViews"),
    'annotation view type count', (SELECT count(typeid) FROM "Metadata"."AnnotationViewTypes"),
    'linkmetadata count',
      (SELECT count(*) FROM "Metadata"."JsonAllMetadataDocuments" WHERE doctypeid = 4),
    'existing linkmetadata count',
      (SELECT count(*) FROM "Metadata"."JsonExistingMetadataDocuments" WHERE doctypeid = 4),
    'raster count', (SELECT count(rasterid) FROM "Metadata"."Rasters"),
    'missing raster count',
      (SELECT count(DISTINCT used) FROM "Metadata"."AnnotationViews" AS v, unnest(v.usedrasters) AS used
        WHERE NOT EXISTS (SELECT 1 FROM "Metadata"."Rasters" AS r WHERE r.rasterid = used)),
    'attached documents count', (SELECT count(*) FROM "Metadata"."JsonAttachedDocuments"));

  WITH needed AS (
    SELECT n.source_model_id, g.mirrored, g.icountrm, b.icount
      FROM "ZeRirAroGeneration"."SourceModelsNeeded" AS n
      LEFT JOIN "ZeRirAroGeneration"."SourceModels" AS g USING (source_model_id)
      LEFT JOIN "ZeRirAro"."SourceModels" AS b USING (source_model_id)),
  counted(k, name, n) AS (
    SELECT 1, 'needed', count(*) FROM needed
    UNION ALL SELECT 2, 'not mirrored', count(*) FROM needed WHERE mirrored IS NOT TRUE
    UNION ALL SELECT 3, 'empty before cleanup', count(*) FROM needed
               WHERE mirrored AND coalesce(icount, 0) = 0 AND icountrm = 0
    UNION ALL SELECT 4, 'empty after cleanup', count(*) FROM needed
               WHERE mirrored AND coalesce(icount, 0) = 0 AND icountrm <> 0
    UNION ALL SELECT 5, 'cleaned', count(*) FROM needed WHERE mirrored AND icountrm <> 0
    UNION ALL SELECT 6, 'available HD', count(*) FROM needed WHERE icount > 0)
  SELECT json_object_agg(name, json_build_object('count', n, 'percent',
           round(coalesce(n * 100.0 / nullif(total, 0), 0), 1)::text || '%') ORDER BY k)
    INTO vSourceModels
    FROM counted, (SELECT count(*) AS total FROM needed) AS t;

  -- One row per statistic: its section, its kind (n a number, t a total
  -- only, s a size, r a ratio rounded to one decimal, m a time in
  -- milliseconds) and whether a total is given.
  WITH stats(k, section, name, kind, summed) AS (VALUES
    (1, 'geometry', 'material/source model', 'n', false),
    (2, 'geometry', 'geom instance/source model', 'n', false),
    (3, 'geometry', 'voxel/source model', 'n', false),
    (4, 'geometry', 'connexity group/source model', 'n', false),
    (5, 'geometry', 'voxel/geometric instances', 'n', false),
    (6, 'geometry', 'sub geom/geom instance', 'n', false),
    (7, 'geometry', 'sub geom/source model', 'n', false),
    (8, 'geometry', 'trl/geom instance (HD)', 'n', false),
    (10, 'geometry', 'trl/source model (HD)', 'n', true),
    (14, 'geometry', 'removed trl/source model (by mirror)', 'n', true),
    (15, 'geometry', 'source model mirroring time', 'm', true),
    (21, 'metadata', 'instance/part', 'n', false),
    (22, 'metadata', 'instance/geom instance', 'n', false),
    (23, 'metadata', 'instance without geom instance', 't', true),
    (24, 'metadata', 'tree depth', 'n', false),
    (25, 'metadata', 'leaf tree depth', 'n', false),
    (26, 'metadata', 'annotation/view', 'n', false),
    (27, 'metadata', 'annotation view uncompressed size', 's', true),
    (28, 'metadata', 'annotation view compressed size', 's', true),
    (29, 'metadata', 'annotation view compression ratio', 'r', false),
    (30, 'metadata', 'view/type', 'n', false),
    (31, 'metadata', 'annotation/type', 'n', false),
    (32, 'metadata', 'raster size', 's', true),
    (33, 'metadata', 'attached document / instance', 'n', false),
    (34, 'metadata', 'linkid / linkidgroup', 'n', true),
    (35, 'metadata', 'part / linkidgroup', 'n', true),
    (36, 'metadata', 'leaf / linkidgroup', 'n', true)),
  models AS (
    SELECT b.source_model_id, b.icount, g.voxelcount, g.connexitygroupcount, g.subgeomcount
      FROM "ZeRirAro"."SourceModels" AS b
      LEFT JOIN "ZeRirAroGeneration"."SourceModels" AS g USING (source_model_id)),
  instances AS (
    SELECT m.* FROM "ZeRirAro"."Geometries" AS g JOIN models AS m USING (source_model_id)),
  groupleaves AS (
    SELECT row_number() OVER () AS groupid, linkrangearray,
           kv_int4setconv_int4('m', instanceleafmixarray, 's') AS leaves
      FROM "Metadata"."LinkIdHierarchyGroups"),
  samples(k, v) AS (
    SELECT 1, cardinality(materials)::numeric FROM "ZeRirAro"."SourceModelsMaterials"
    UNION ALL SELECT 2, count(*) FROM "ZeRirAro"."Geometries" GROUP BY source_model_id
    UNION ALL SELECT 3, voxelcount FROM models
    UNION ALL SELECT 4, connexitygroupcount FROM models
    UNION ALL SELECT 5, voxelcount FROM instances
    UNION ALL SELECT 6, subgeomcount FROM instances
    UNION ALL SELECT 7, subgeomcount FROM models
    UNION ALL SELECT 8, icount / 3 FROM instances WHERE icount <> 0
    UNION ALL SELECT 10, icount / 3 FROM models WHERE icount <> 0
    UNION ALL SELECT 14, icountrm / 3 FROM "ZeRirAroGeneration"."SourceModels"
    UNION ALL SELECT 15, mirroring_time FROM "ZeRirAroGeneration"."SourceModels"
    UNION ALL SELECT 21, count(*) FROM "Metadata"."PartInstances" WHERE partid <> 0 GROUP BY partid
    UNION ALL SELECT 22, count(*) FROM "Metadata"."PartInstancesLeaves"
               WHERE geometryinstanceid <> 0 GROUP BY geometryinstanceid
    UNION ALL SELECT 23, count(*) FROM "Metadata"."PartInstancesLeaves" WHERE geometryinstanceid = 0
    UNION ALL SELECT 24, depth FROM "Metadata"."PartInstances"
    UNION ALL SELECT 25, depth FROM "Metadata"."PartInstancesLeaves"
    UNION ALL SELECT 26, annotationcount FROM "Metadata"."AnnotationViews"
    UNION ALL SELECT 27, uncompressedsize FROM "Metadata"."AnnotationViews"
    UNION ALL SELECT 28, length(viewdata) FROM "Metadata"."AnnotationViews" WHERE viewdata IS NOT NULL
    UNION ALL SELECT 29, 100.0 * length(viewdata) / uncompressedsize FROM "Metadata"."AnnotationViews"
               WHERE viewdata IS NOT NULL AND uncompressedsize <> 0
    UNION ALL SELECT 30, count(*) FROM "Metadata"."AnnotationViews" GROUP BY typeid
    UNION ALL SELECT 31, sum(annotationcount) FROM "Metadata"."AnnotationViews" GROUP BY typeid
    UNION ALL SELECT 32, length(rasterdata) FROM "Metadata"."Rasters"
    UNION ALL SELECT 33, count(*) FROM "Metadata"."PartInstances2AttachedDocuments"
               GROUP BY instanceid
    UNION ALL SELECT 34, cardinality(kv_int4setconv_int4('r', linkrangearray, 's'))
               FROM groupleaves
    UNION ALL SELECT 35, (SELECT count(DISTINCT l.partid) FROM "Metadata"."PartInstancesLeaves" AS l
                           WHERE l.instanceid = ANY(gl.leaves))
               FROM groupleaves AS gl
    UNION ALL SELECT 36, cardinality(leaves) FROM groupleaves),
  measured AS (
    SELECT k, min(v) AS lowest, avg(v) AS mean, max(v) AS highest, sum(v) AS total
      FROM samples GROUP BY k),
  formatted AS (
    SELECT st.k, st.section, st.name,
           (SELECT json_object_agg(label, CASE st.kind
                     WHEN 's' THEN to_json(pg_size_pretty(round(value)::bigint))
                     WHEN 'r' THEN to_json(round(value, 1)::text || '%')
                     WHEN 'm' THEN to_json(to_char(make_interval(secs => (value / 1000)::float8),
                                                   'HH24h MIm SSs MS') || 'ms')
                     ELSE to_json(CASE WHEN value = trunc(value) THEN trunc(value)
                                       ELSE round(value, 3) END) END ORDER BY o)
              FROM (VALUES (1, 'min', m.lowest), (2, 'avg', m.mean), (3, 'max', m.highest),
                           (4, 'total', coalesce(m.total, 0))) AS figure(o, label, value)
             WHERE (o < 4 AND st.kind <> 't') OR (o = 4 AND st.summed)) AS figures
      FROM stats AS st LEFT JOIN measured AS m USING (k))
  SELECT json_object_agg(name, figures ORDER BY k) FILTER (WHERE section = 'geometry'),
         json_object_agg(name, figures ORDER BY k) FILTER (WHERE section = 'metadata')
    INTO vGeometryStats, vMetadataStats FROM formatted;

  SELECT "MetadataGeneration".count_set_bits(array_agg(statusbitfield)), count(*)
    INTO vNodeBits, vNodes FROM "Metadata"."PartInstancesNodes";
  SELECT "MetadataGeneration".count_set_bits(array_agg(statusbitfield)), count(*)
    INTO vLeafBits, vLeaves FROM "Metadata"."PartInstancesLeaves";
  -- Bits by name and 1-based position, up to the first one not counted.
  FOR vBit IN 1..array_length(vNames, 1) LOOP
    EXIT WHEN vNodeBits[vBit] IS NULL OR vLeafBits[vBit] IS NULL;
    vStatusBits := vStatusBits || CASE WHEN vBit > 1 THEN ',' ELSE '' END
      || to_json(vNames[vBit] || ' (' || vBit || ')')::text || ':' || json_build_object(
           'nodes count', vNodeBits[vBit],
           'nodes percent', round(vNodeBits[vBit] * 100.0 / nullif(vNodes, 0), 1)::text || '%',
           'leaves count', vLeafBits[vBit],
           'leaves percent', round(vLeafBits[vBit] * 100.0 / nullif(vLeaves, 0), 1)::text || '%')::text;
  END LOOP;

  SELECT coalesce(json_object_agg(kind, relations ORDER BY kind DESC), '{}') INTO vSizes FROM (
    SELECT kind, json_object_agg(nspname || '.' || relname, size ORDER BY nspname, relname) AS relations
      FROM (SELECT n.nspname, c.relname,
                   CASE c.relkind WHEN 'r' THEN 'table' WHEN 'v' THEN 'view' WHEN 'i' THEN 'index'
                                  WHEN 'S' THEN 'sequence' ELSE 'special' END AS kind,
                   CASE WHEN c.relkind = 'r' THEN json_build_object(
                          'datasize', pg_size_pretty(pg_relation_size(c.oid)),
                          'indexsize', pg_size_pretty(pg_indexes_size(c.oid)),
                          'totalsize', pg_size_pretty(pg_total_relation_size(c.oid)))
                        ELSE to_json(pg_size_pretty(pg_relation_size(c.oid))) END AS size
              FROM pg_class AS c JOIN pg_namespace AS n ON n.oid = c.relnamespace
             WHERE n.nspname IN ('ZeRirAro', 'Metadata')) AS relation
     GROUP BY kind) AS grouped;

  RETURN json_build_object(
    'properties', vProperties,
    'general', vGeneral,
    'geometry', json_build_object('Source models', vSourceModels, 'stats', vGeometryStats),
    'metadata', json_build_object('stats', vMetadataStats,
                                  'status bits', ('{' || vStatusBits || '}')::json),
    'dbobjsize', vSizes)::text;
END
$$ LANGUAGE plpgsql;
