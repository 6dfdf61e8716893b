DELETE FROM "MetadataGeneration"."Version";
INSERT INTO "MetadataGeneration"."Version" (major,minor) VALUES (3,0);

DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM "ZeRirAroGeneration"."GenerationProperties"
                 WHERE property_name = 'sourcemodelmirrorversion') THEN
    INSERT INTO "ZeRirAroGeneration"."GenerationProperties" (property_name, property_value)
      VALUES ('sourcemodelmirrorversion', '0~00000000000000000000000000000000');
  END IF;
END
$$;

DROP FUNCTION IF EXISTS "MetadataGeneration".generation_cleantables();
-- Empties a generation's metadata by recreating its tables; the leaf and node
-- tables of the part instances are produced elsewhere and not recreated.
CREATE FUNCTION "MetadataGeneration".generation_cleantables() RETURNS BOOLEAN AS $$
BEGIN
  DROP TABLE IF EXISTS "Metadata"."PartInstancesLeaves" CASCADE;
  DROP TABLE IF EXISTS "Metadata"."PartInstancesNodes" CASCADE;
  DROP TABLE IF EXISTS "Metadata"."PartInstances" CASCADE;
  DROP TABLE IF EXISTS "Metadata"."Parts" CASCADE;
  DROP TABLE IF EXISTS "Metadata"."Links" CASCADE;
  DROP TABLE IF EXISTS "Metadata"."PartsChildsXform" CASCADE;
  DROP TABLE IF EXISTS "Metadata"."AnnotationViews" CASCADE;
  DROP TABLE IF EXISTS "Metadata"."AnnotationViewTypes" CASCADE;
  DROP TABLE IF EXISTS "Metadata"."AnnotationDoc2Part" CASCADE;
  DROP TABLE IF EXISTS "Metadata"."Rasters" CASCADE;
  DROP TABLE IF EXISTS "Metadata"."AttachedDocuments" CASCADE;
  DROP TABLE IF EXISTS "Metadata"."PartInstances2AttachedDocuments" CASCADE;

  -- docrev: the revision of the part's or link's metadata document.
  CREATE TABLE "Metadata"."Parts" (
    partid integer NOT NULL, docid text NOT NULL, docrev integer NOT NULL DEFAULT 0);
  CREATE TABLE "Metadata"."Links" (
    linkid integer NOT NULL, linkname text NOT NULL, docrev integer NOT NULL DEFAULT 0);
  CREATE TABLE "Metadata"."PartInstances" (
    instanceid integer NOT NULL, parentid integer NOT NULL, partid integer NOT NULL,
    subleafmin integer NOT NULL, subleafmax integer NOT NULL, depth smallint NOT NULL,
    statusbitfield smallint NOT NULL, linkid integer NOT NULL,
    geometryinstanceid integer NOT NULL);
  CREATE TABLE "Metadata"."PartsChildsXform" (
    partid integer NOT NULL, linkid integer NOT NULL, xform bytea NOT NULL);
  CREATE TABLE "Metadata"."AnnotationDoc2Part" (
    annotationdocid integer NOT NULL, partid integer NOT NULL);
  CREATE TABLE "Metadata"."AnnotationViewTypes" (typeid integer NOT NULL, typename text NOT NULL);
  CREATE TABLE "Metadata"."AnnotationViews" (
    annotationviewid integer NOT NULL, annotationdocid integer NOT NULL, viewname text NOT NULL,
    typeid int4, annotationcount integer NOT NULL, uncompressedsize integer NOT NULL,
    viewdata bytea, usedrasters int4[] NOT NULL);
  CREATE TABLE "Metadata"."Rasters" (
    rasterid integer NOT NULL, rasterdata bytea NOT NULL, ext text NOT NULL);
  CREATE TABLE "Metadata"."AttachedDocuments" (
    attacheddocid integer NOT NULL, attacheddocname text NOT NULL);
  CREATE TABLE "Metadata"."PartInstances2AttachedDocuments" (
    instanceid integer NOT NULL, attacheddocid integer NOT NULL);
  RETURN TRUE;
END
$$ LANGUAGE plpgsql;

DROP FUNCTION IF EXISTS "MetadataGeneration".generateStatistics();
-- The statistics of a generation as one JSON object: its build properties,
-- counts, source-model geometry, metadata and the sizes of its relations.
-- Every "stats" member holds min, avg and max (and total where a sum means
-- something), null when there is nothing to measure; percentages of nothing
-- are 0.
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
    'part count', (SELECT count(partid) FROM "Metadata"."Parts"),
    'instance node count', (SELECT count(instanceid) FROM "Metadata"."PartInstancesNodes"),
    'instance leaf count', (SELECT count(instanceid) FROM "Metadata"."PartInstancesLeaves"),
    'distinct partmetadata count', (SELECT count(DISTINCT docid) FROM "Metadata"."Parts"),
    'annotated parts count', (SELECT count(DISTINCT partid) FROM "Metadata"."AnnotationDoc2Part"),
    'annotation doc count',
      (SELECT count(DISTINCT annotationdocid) FROM "Metadata"."AnnotationDoc2Part"),
    'annotation view count', (SELECT count(annotationviewid) FROM "Metadata"."AnnotationViews"),
    'annotation count',
      (SELECT coalesce(sum(annotationcount), 0) FROM "Metadata"."AnnotationViews"),
    'annotation view type count', (SELECT count(typeid) FROM "Metadata"."AnnotationViewTypes"),
    'distinct linkmetadata count', (SELECT count(DISTINCT linkname) FROM "Metadata"."Links"),
    'raster count', (SELECT count(rasterid) FROM "Metadata"."Rasters"),
    'missing raster count',
      (SELECT count(DISTINCT used) FROM "Metadata"."AnnotationViews" AS v, unnest(v.usedrasters) AS used
        WHERE NOT EXISTS (SELECT 1 FROM "Metadata"."Rasters" AS r WHERE r.rasterid = used)),
    'attached documents count',
      (SELECT count(attacheddocid) FROM "Metadata"."AttachedDocuments"));

  WITH needed AS (
    SELECT * FROM "ZeRirAroGeneration"."SourceModelsNeeded"
      NATURAL LEFT JOIN "ZeRirAroGeneration"."SourceModels"
      NATURAL LEFT JOIN "ZeRirAro"."SourceModels"),
  counted(k, name, n) AS (
    SELECT 1, 'needed', count(*) FROM needed
    UNION ALL SELECT 2, 'not mirrored', count(*) FROM needed WHERE mirrored IS NOT TRUE
    UNION ALL SELECT 3, 'empty before cleanup', count(*) FROM needed
               WHERE mirrored AND icount = 0 AND icountrm = 0
    UNION ALL SELECT 4, 'empty after cleanup', count(*) FROM needed
               WHERE mirrored AND icount = 0 AND icountrm <> 0
    UNION ALL SELECT 5, 'cleaned', count(*) FROM needed WHERE mirrored AND icountrm <> 0
    UNION ALL SELECT 6, 'available HD', count(*) FROM needed WHERE icount > 0
    UNION ALL SELECT 7, 'available LD', count(*) FROM needed WHERE lowdef_trlcount > 0)
  SELECT json_object_agg(name, json_build_object('count', n, 'percent',
           round(coalesce(n * 100.0 / nullif(total, 0), 0), 1)::text || '%') ORDER BY k)
    INTO vSourceModels
    FROM counted, (SELECT count(*) AS total FROM needed) AS t;

  -- One row per statistic: its section, its kind (n a number, t a total
  -- only, s a size, p a percentage kept to three decimals, r a ratio rounded
  -- to one decimal, m a time in milliseconds) and whether a total is given.
  WITH stats(k, section, name, kind, summed) AS (VALUES
    (1, 'geometry', 'material/source model', 'n', false),
    (2, 'geometry', 'geom instance/source model', 'n', false),
    (3, 'geometry', 'voxel/source model', 'n', false),
    (4, 'geometry', 'connexity group/source model', 'n', false),
    (5, 'geometry', 'voxel/geometric instances', 'n', false),
    (6, 'geometry', 'sub geom/geom instance', 'n', false),
    (7, 'geometry', 'sub geom/source model', 'n', false),
    (8, 'geometry', 'trl/geom instance (HD)', 'n', false),
    (9, 'geometry', 'trl/geom instance (LD)', 'n', false),
    (10, 'geometry', 'trl/source model (HD)', 'n', true),
    (11, 'geometry', 'trl/source model (LD)', 'n', true),
    (12, 'geometry', 'source model simplification ratio', 'p', false),
    (13, 'geometry', 'geom instance simplification ratio', 'p', false),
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
    (33, 'metadata', 'attached document / instance', 'n', false)),
  instances AS (
    SELECT s.* FROM "ZeRirAro"."Geometries" AS g
      JOIN "ZeRirAro"."SourceModels" AS s USING (source_model_id)),
  samples(k, v) AS (
    SELECT 1, cardinality(materials)::numeric FROM "ZeRirAro"."SourceModelsMaterials"
    UNION ALL SELECT 2, count(*) FROM "ZeRirAro"."Geometries" GROUP BY source_model_id
    UNION ALL SELECT 3, voxelcount FROM "ZeRirAro"."SourceModels"
    UNION ALL SELECT 4, connexitygroupcount FROM "ZeRirAro"."SourceModels"
    UNION ALL SELECT 5, voxelcount FROM instances
    UNION ALL SELECT 6, subgeomcount FROM instances
    UNION ALL SELECT 7, subgeomcount FROM "ZeRirAro"."SourceModels"
    UNION ALL SELECT 8, icount / 3 FROM instances WHERE icount <> 0
    UNION ALL SELECT 9, lowdef_trlcount FROM instances WHERE lowdef_trlcount <> 0
    UNION ALL SELECT 10, icount / 3 FROM "ZeRirAro"."SourceModels" WHERE icount <> 0
    UNION ALL SELECT 11, lowdef_trlcount FROM "ZeRirAro"."SourceModels" WHERE lowdef_trlcount > 0
    UNION ALL SELECT 12, 100.0 * lowdef_trlcount / (icount / 3) FROM "ZeRirAro"."SourceModels"
               WHERE icount / 3 <> 0
    UNION ALL SELECT 13, 100.0 * lowdef_trlcount / (icount / 3) FROM instances WHERE icount / 3 <> 0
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
               GROUP BY instanceid),
  measured AS (
    SELECT k, min(v) AS lowest, avg(v) AS mean, max(v) AS highest, sum(v) AS total
      FROM samples GROUP BY k),
  formatted AS (
    SELECT st.k, st.section, st.name,
           (SELECT json_object_agg(label, CASE st.kind
                     WHEN 's' THEN to_json(pg_size_pretty(round(value)::bigint))
                     WHEN 'p' THEN to_json(trunc(value, 3)::text || '%')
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
