-- A build database from build version 7.0 to 8.0. The session holds the
-- temporary table "unconfigured_linkmdids" (docname): the link documents
-- without effectivity, whose links leave the link hierarchy groups.
DO $$
DECLARE
  inputok boolean;
  unconfiguredids int4[];
  parentmin int4;
  parentmax int4;
  parentcheck text;
BEGIN
  SELECT (jsondata->>'buildversion')::text = '7.0' INTO inputok FROM "ZeRirAro"."BuildProperties";
  IF inputok IS NOT TRUE THEN
    RAISE EXCEPTION 'Invalid input version';
  END IF;
  UPDATE "ZeRirAro"."BuildProperties" SET jsondata = jsonb_set(jsondata::jsonb || '{"normalformat":"xyz32"}'::jsonb, ARRAY['buildversion'], '"8.0"')::json;

  -- The hierarchy groups without the unconfigured links; groups whose links
  -- became equal are merged.
  SELECT kv_int4_agg(d.docid, 'r') INTO unconfiguredids
    FROM "Metadata"."JsonExistingMetadataDocuments" d
    RIGHT JOIN pg_temp."unconfigured_linkmdids" u ON d.docname = u.docname COLLATE "C" AND d.doctypeid = 4;
  CREATE TEMPORARY TABLE configured_link_groups AS
    SELECT kv_int4range_exclusion(linkrangearray, unconfiguredids) AS linkrangearray, instanceleafmixarray
    FROM "Metadata"."LinkIdHierarchyGroups";
  UPDATE configured_link_groups SET linkrangearray = '{}' WHERE array_length(linkrangearray, 1) = 0;
  CREATE TABLE "Metadata"."ConfiguredLinkIdHierarchyGroups" (linkrangearray integer[] NOT NULL, instanceleafmixarray integer[] NOT NULL);
  INSERT INTO "Metadata"."ConfiguredLinkIdHierarchyGroups"
    SELECT linkrangearray, kv_int4_agg('m', instanceleafmixarray, 'm')
    FROM configured_link_groups GROUP BY linkrangearray;
  ALTER TABLE "Metadata"."ConfiguredLinkIdHierarchyGroups" ADD CONSTRAINT "ConfiguredLinkIdHierarchyGroups_linkrangearray_unique" UNIQUE (linkrangearray);
  DROP TABLE "Metadata"."LinkIdHierarchyGroups";
  DROP TABLE configured_link_groups;
  DROP TABLE pg_temp."unconfigured_linkmdids";

  -- Oriented boxes from the axis-aligned ones, with the identity axes.
  ALTER TABLE "ZeRirAro"."Geometries" ADD COLUMN obb bytea;
  ALTER TABLE "ZeRirAro"."Geometries" ADD CONSTRAINT "Geometries_obbcheck" CHECK (length(obb) = 60 OR obb IS NULL);
  UPDATE "ZeRirAro"."Geometries" SET obb = kv_obb(kv_aabbf_center(aabb) || ARRAY[1, 0, 0, 0, 1, 0, 0, 0, 1]::float4[] || kv_aabbf_half_size(aabb));

  ALTER TABLE "Metadata"."JsonAllMetadataDocuments" DROP CONSTRAINT "JsonAllMetadataDocuments_check";
  ALTER TABLE "Metadata"."JsonAllMetadataDocuments" ADD CONSTRAINT "JsonAllMetadataDocuments_check" CHECK ((doctypeid = ANY (ARRAY[3, 4, 6])) AND (docid IS NOT NULL) AND (docname IS NOT NULL));

  -- The primary keys enforce these.
  ALTER TABLE "Metadata"."PartInstancesLeaves" DROP CONSTRAINT "PartInstancesLeaves_instanceid_unique";
  ALTER TABLE "Metadata"."PartInstancesNodes" DROP CONSTRAINT "PartInstancesNodes_instanceid_unique";

  -- A leaf's count may be held in instancemdid in 3.1.
  UPDATE "Metadata"."PartInstancesLeaves" SET hdtrlcount = GREATEST(instancemdid, hdtrlcount);
  UPDATE "Metadata"."PartInstances" SET instancemdid = 0;

  -- Parents lie among the nodes; a build of roots alone has no parent.
  ALTER TABLE "Metadata"."PartInstances" DROP CONSTRAINT "PartInstances_parentid_check";
  SELECT min(parentid), max(parentid) INTO parentmin, parentmax FROM "Metadata"."PartInstances" WHERE parentid != 0;
  IF parentmin IS NULL THEN
    parentcheck := '(parentid = 0)';
  ELSE
    parentcheck := format('(((parentid = 0) OR ((parentid >= %s) AND (parentid <= %s))))', parentmin, parentmax);
  END IF;
  EXECUTE 'ALTER TABLE "Metadata"."PartInstancesLeaves" ADD CONSTRAINT "PartInstancesLeaves_parentid_check" CHECK ' || parentcheck;
  EXECUTE 'ALTER TABLE "Metadata"."PartInstancesNodes" ADD CONSTRAINT "PartInstancesNodes_parentid_check" CHECK ' || parentcheck;

  DROP INDEX IF EXISTS "Metadata".annotationdoc2part_partid_idx CASCADE;
  DROP INDEX IF EXISTS "Metadata".annotationviews_docid_idx CASCADE;
  DROP INDEX IF EXISTS "Metadata".instancesleaves_classid_idx CASCADE;
  DROP INDEX IF EXISTS "Metadata".instancesleaves_geometryinstanceid_idx CASCADE;
  DROP INDEX IF EXISTS "Metadata".instancesleaves_instancemdid_idx CASCADE;
  DROP INDEX IF EXISTS "Metadata".instancesleaves_linkid_idx CASCADE;
  DROP INDEX IF EXISTS "Metadata".instancesleaves_parentid_idx CASCADE;
  DROP INDEX IF EXISTS "Metadata".instancesleaves_partid_idx CASCADE;
  DROP INDEX IF EXISTS "Metadata".instancesleaves_subleaves_idx CASCADE;
  DROP INDEX IF EXISTS "Metadata".instancesnodes_classid_idx CASCADE;
  DROP INDEX IF EXISTS "Metadata".instancesnodes_instancemdid_idx CASCADE;
  DROP INDEX IF EXISTS "Metadata".instancesnodes_linkid_idx CASCADE;
  DROP INDEX IF EXISTS "Metadata".instancesnodes_parentid_idx CASCADE;
  DROP INDEX IF EXISTS "Metadata".instancesnodes_partid_idx CASCADE;
  DROP INDEX IF EXISTS "Metadata".instancesnodes_subleaves_idx CASCADE;
  DROP INDEX IF EXISTS "Metadata".jsonexistingmetadatadocuments_doctype_docid_idx CASCADE;
  DROP INDEX IF EXISTS "Metadata".jsonexistingmetadatadocuments_doctype_docname_idx CASCADE;
  DROP INDEX IF EXISTS "Metadata".jsonunknownmetadatadocuments_doctype_docid_idx CASCADE;
  DROP INDEX IF EXISTS "Metadata".partschildsxform_partidinstanceindex_idx CASCADE;
  DROP INDEX IF EXISTS "Metadata".geometries_aabbgist_idx CASCADE;
  DROP INDEX IF EXISTS "Metadata".instancesleaves_geometryinstanceid_idx_gist CASCADE;
  DROP INDEX IF EXISTS "Metadata".instancesleaves_instanceidgist_idx CASCADE;
END $$;
