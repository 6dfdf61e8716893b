SET client_min_messages TO WARNING;
ALTER TABLE "ZeRirAro"."SourceModels" DROP COLUMN IF EXISTS lowdef_version;
ALTER TABLE "ZeRirAro"."SourceModels" DROP COLUMN IF EXISTS lowdef_trlcount;

-- The documents of a build, one table per kind under one parent; doctypeid
-- is the document type code of the build's document pack.
CREATE TABLE "Metadata"."JsonDocuments" (
  docid integer NOT NULL,
  docname text NOT NULL COLLATE "C",
  ts int8 DEFAULT 0,
  doctypeid int2 NOT NULL,
  CHECK (ts >= 0));
CREATE TABLE "Metadata"."JsonAttachedDocuments" (
  CHECK (doctypeid = 2 AND docid IS NOT NULL AND docname IS NOT NULL))
  INHERITS ("Metadata"."JsonDocuments");
CREATE TABLE "Metadata"."JsonProjectDocuments" (
  CHECK (doctypeid = 1 AND docid IS NOT NULL AND docname IS NOT NULL))
  INHERITS ("Metadata"."JsonDocuments");
CREATE TABLE "Metadata"."JsonAllMetadataDocuments" (
  subleavesmixedrange int4[] NOT NULL DEFAULT '{}'::int4[],
  oldlinkid integer,
  CHECK (doctypeid >= 3 AND doctypeid <= 4 AND docid IS NOT NULL AND docname IS NOT NULL))
  INHERITS ("Metadata"."JsonDocuments");
-- Existing documents are in the build's pack; unknown ones (no ts) are not.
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

-- Link documents are numbered anew: those of the pack up from 0x20000000,
-- the unknown ones down from 0x3FFFFFFF. A connection used before may still
-- hold the sequences.
DROP SEQUENCE IF EXISTS pg_temp.valid_link_seq;
DROP SEQUENCE IF EXISTS pg_temp.invalid_link_seq;
DROP SEQUENCE IF EXISTS pg_temp.tmp_seq;
CREATE TEMPORARY SEQUENCE valid_link_seq INCREMENT 1 START 536870912;
CREATE TEMPORARY SEQUENCE invalid_link_seq INCREMENT -1 START 1073741823 MAXVALUE 1073741824;
CREATE TEMPORARY SEQUENCE tmp_seq INCREMENT 1 START 1;

INSERT INTO "Metadata"."JsonAttachedDocuments" (docid, docname, ts, doctypeid)
  SELECT attacheddocid, attacheddocname, ts, 2 FROM "Metadata"."AttachedDocuments";
INSERT INTO "Metadata"."JsonProjectDocuments" (docid, docname, ts, doctypeid)
  SELECT nextval('pg_temp.tmp_seq'), docid::text, ts, 1 FROM "Metadata"."ProjectDocuments";
-- subleavesmixedrange: the leaf ranges of the document's instances as a mix
-- array (an instance without leaves, subleafmin 0, counts its last leaf).
INSERT INTO "Metadata"."JsonExistingMetadataDocuments"
    (docid, docname, ts, doctypeid, subleavesmixedrange)
  SELECT p.partid, kv_agg_keep_single(p.docid), kv_agg_keep_single(p.ts), 3,
         kv_int4_agg(CASE WHEN i.subleafmin > 0 THEN i.subleafmin ELSE NULL END, i.subleafmax, 'm'
                     ORDER BY i.subleafmin)
  FROM "Metadata"."Parts" AS p INNER JOIN "Metadata"."PartInstances" AS i ON (i.partid = p.partid)
  WHERE p.ts IS NOT NULL GROUP BY p.partid;
INSERT INTO "Metadata"."JsonUnknownMetadataDocuments"
    (docid, docname, ts, doctypeid, subleavesmixedrange)
  SELECT p.partid, kv_agg_keep_single(p.docid), NULL, 3,
         kv_int4_agg(CASE WHEN i.subleafmin > 0 THEN i.subleafmin ELSE NULL END, i.subleafmax, 'm'
                     ORDER BY i.subleafmin)
  FROM "Metadata"."Parts" AS p INNER JOIN "Metadata"."PartInstances" AS i ON (i.partid = p.partid)
  WHERE p.ts IS NULL GROUP BY p.partid;
INSERT INTO "Metadata"."JsonExistingMetadataDocuments"
    (docid, docname, ts, doctypeid, oldlinkid, subleavesmixedrange)
  SELECT nextval('pg_temp.valid_link_seq'), g.linkname, g.ts, 4, g.linkid, g.leaves FROM (
    SELECT l.linkid, kv_agg_keep_single(l.linkname) AS linkname, kv_agg_keep_single(l.ts) AS ts,
           kv_int4_agg(CASE WHEN i.subleafmin > 0 THEN i.subleafmin ELSE NULL END, i.subleafmax,
                       'm' ORDER BY i.subleafmin) AS leaves
    FROM "Metadata"."Links" AS l INNER JOIN "Metadata"."PartInstances" AS i ON (i.linkid = l.linkid)
    WHERE l.ts IS NOT NULL GROUP BY l.linkid ORDER BY l.linkid) AS g;
INSERT INTO "Metadata"."JsonUnknownMetadataDocuments"
    (docid, docname, ts, doctypeid, oldlinkid, subleavesmixedrange)
  SELECT nextval('pg_temp.invalid_link_seq'), g.linkname, NULL, 4, g.linkid, g.leaves FROM (
    SELECT l.linkid, kv_agg_keep_single(l.linkname) AS linkname,
           kv_int4_agg(CASE WHEN i.subleafmin > 0 THEN i.subleafmin ELSE NULL END, i.subleafmax,
                       'm' ORDER BY i.subleafmin) AS leaves
    FROM "Metadata"."Links" AS l INNER JOIN "Metadata"."PartInstances" AS i ON (i.linkid = l.linkid)
    WHERE l.ts IS NULL GROUP BY l.linkid ORDER BY l.linkid) AS g;

DROP SEQUENCE pg_temp.valid_link_seq;
DROP SEQUENCE pg_temp.invalid_link_seq;
DROP SEQUENCE pg_temp.tmp_seq;
-- Configuration documents come from the pack, inserted after this script.
TRUNCATE "Metadata"."JsonConfDocuments";

DROP INDEX IF EXISTS "Metadata".instancesleaves_geometryinstanceid_idx_gist;
CREATE INDEX instancesleaves_geometryinstanceid_idx_gist ON "Metadata"."PartInstancesLeaves"
  USING gist (geometryinstanceid kv_gist_range_int4_opclass);
DROP INDEX IF EXISTS "Metadata".instancesleaves_linkid_idx;
CREATE INDEX instancesleaves_linkid_idx ON "Metadata"."PartInstancesLeaves" USING btree (linkid);
DROP INDEX IF EXISTS "Metadata".instancesleaves_subleaves_idx;
CREATE INDEX instancesleaves_subleaves_idx ON "Metadata"."PartInstancesLeaves"
  USING gist (int4range(subleafmin, subleafmax, '[]'));
DROP INDEX IF EXISTS "Metadata".instancesnodes_linkid_idx;
CREATE INDEX instancesnodes_linkid_idx ON "Metadata"."PartInstancesNodes" USING btree (linkid);
DROP INDEX IF EXISTS "Metadata".instancesnodes_subleaves_idx;
CREATE INDEX instancesnodes_subleaves_idx ON "Metadata"."PartInstancesNodes"
  USING gist (int4range(subleafmin, subleafmax, '[]'));
DROP INDEX IF EXISTS "Metadata".jsonexistingmetadatadocuments_doctype_docid_idx;
CREATE INDEX jsonexistingmetadatadocuments_doctype_docid_idx
  ON "Metadata"."JsonExistingMetadataDocuments" USING btree (doctypeid, docid);
DROP INDEX IF EXISTS "Metadata".jsonexistingmetadatadocuments_doctype_docname_idx;
CREATE INDEX jsonexistingmetadatadocuments_doctype_docname_idx
  ON "Metadata"."JsonExistingMetadataDocuments" USING btree (doctypeid, docname);
DROP INDEX IF EXISTS "Metadata".jsonunknownmetadatadocuments_doctype_docid_idx;
CREATE INDEX jsonunknownmetadatadocuments_doctype_docid_idx
  ON "Metadata"."JsonUnknownMetadataDocuments" USING btree (doctypeid, docid);

DROP TABLE IF EXISTS "Metadata"."Confs" CASCADE;
DROP TABLE IF EXISTS "Metadata"."Links" CASCADE;
DROP TABLE IF EXISTS "Metadata"."AttachedDocuments" CASCADE;
DROP TABLE IF EXISTS "Metadata"."Parts" CASCADE;
DROP TABLE IF EXISTS "Metadata"."ProjectDocuments" CASCADE;

-- Instances and transforms name their links by the new numbers; an id
-- without a link document (the roots' 0) stays as it is.
UPDATE "Metadata"."PartInstances" AS i SET linkid = d.docid
  FROM "Metadata"."JsonAllMetadataDocuments" AS d WHERE d.oldlinkid = i.linkid;
UPDATE "Metadata"."PartsChildsXform" AS x SET linkid = d.docid
  FROM "Metadata"."JsonAllMetadataDocuments" AS d WHERE d.oldlinkid = x.linkid;
ALTER TABLE "Metadata"."JsonAllMetadataDocuments" DROP COLUMN oldlinkid;

-- The hierarchy groups: for each leaf (and each node without children) the
-- links with a document on its path from the root; leaves of the same set
-- of links form one group.
DROP TABLE IF EXISTS "Metadata"."LinkIdHierarchyGroups";
CREATE TABLE "Metadata"."LinkIdHierarchyGroups" (
  linkrangearray integer[] NOT NULL,
  instanceleafmixarray integer[] NOT NULL);
DROP TABLE IF EXISTS pg_temp."Test10";
CREATE TEMPORARY TABLE "Test10" (instanceleafid int4, linkids int4[]);
-- One query down the tree below pparentid, each path carrying its links,
-- over a copy of the instances indexed by parent: the function does not
-- call itself, so a deep tree cannot exhaust the server's stack, and each
-- level costs index look-ups of its own instances only.
CREATE OR REPLACE FUNCTION "Metadata".recurseOnPs(pparentid int4, linkids int4[]) RETURNS BOOLEAN AS $$
BEGIN
  DROP TABLE IF EXISTS pg_temp."Test10Instances";
  CREATE TEMPORARY TABLE "Test10Instances" AS
    SELECT i.instanceid, i.parentid, i.isleaf,
           CASE WHEN d.docid IS NULL THEN NULL ELSE i.linkid END AS documented
    FROM (SELECT instanceid, parentid, linkid, false AS isleaf FROM "Metadata"."PartInstancesNodes"
          UNION ALL
          SELECT instanceid, parentid, linkid, true AS isleaf FROM "Metadata"."PartInstancesLeaves")
         AS i
    LEFT JOIN "Metadata"."JsonExistingMetadataDocuments" AS d
      ON (d.doctypeid = 4 AND d.docid = i.linkid)
    -- An instance that is its own parent would be walked without end.
    WHERE i.instanceid <> i.parentid;
  CREATE INDEX ON pg_temp."Test10Instances" (parentid);
  ANALYZE pg_temp."Test10Instances";
  INSERT INTO pg_temp."Test10" (instanceleafid, linkids)
  WITH RECURSIVE walk (instanceid, isleaf, path) AS (
      SELECT s.instanceid, s.isleaf,
             CASE WHEN s.documented IS NULL THEN linkids ELSE linkids || s.documented END
        FROM pg_temp."Test10Instances" AS s WHERE s.parentid = pparentid
      UNION ALL
      SELECT s.instanceid, s.isleaf,
             CASE WHEN s.documented IS NULL THEN w.path ELSE w.path || s.documented END
        FROM walk AS w INNER JOIN pg_temp."Test10Instances" AS s ON (s.parentid = w.instanceid)
        WHERE NOT w.isleaf)
  SELECT CASE WHEN w.isleaf THEN w.instanceid ELSE NULL END, w.path FROM walk AS w
    WHERE w.isleaf
       OR NOT EXISTS (SELECT 1 FROM pg_temp."Test10Instances" AS c WHERE c.parentid = w.instanceid);
  DROP TABLE pg_temp."Test10Instances";
  RETURN TRUE;
END
$$ LANGUAGE plpgsql;
SELECT "Metadata".recurseOnPs(0, '{}'::int4[]);
-- A group is a set of links: paths that hold the same links in another
-- order, or one twice, are one group.
INSERT INTO "Metadata"."LinkIdHierarchyGroups" (linkrangearray, instanceleafmixarray)
  SELECT g.ranges, kv_int4_agg(g.instanceleafid, 'm') FROM (
    SELECT kv_int4setconv_int4('s', kv_sort_int4(t.linkids), 'r') AS ranges, t.instanceleafid
      FROM pg_temp."Test10" AS t) AS g
  GROUP BY g.ranges;
DROP FUNCTION "Metadata".recurseOnPs(int4, int4[]);
DROP TABLE pg_temp."Test10";
ALTER TABLE "Metadata"."LinkIdHierarchyGroups"
  ADD CONSTRAINT "LinkIdHierarchyGroups_linkrangearray_unique" UNIQUE (linkrangearray);
