#pragma once

#include <string>

namespace qzbuildtest {

// A build of one root (100), two nodes (101: leaves 1-3, 102: leaves 4-6)
// and six leaves 1-6 (the leaf table, as in a build, has a column more than
// the node table), each with a geometry: leaf i has geometry 10 + i (ids
// apart from the instance ids, so a join on the wrong column finds nothing)
// with the box [i, i + 0.5] x [0, 1] x [0, 1] and an oriented box of
// squared diagonal 4 i^2. Metadata documents: parts 10-13, links 21, 22, 25, 31, instances
// 41, 45; three configured link groups (21; 22-23; 24-26). Part 14 (node
// 102, marked annotated) has the annotation views 71, 72 and 81 of two
// documents, part 11 (not marked) one view; node 101 has the attached
// documents ad2 and ad1, leaf 1 ad3, one the search engine does not know
// and one without a name, node 102 ad1.
inline const char* SessionBuildSchema() {
  return R"SQL(
CREATE SCHEMA "Metadata";
CREATE SCHEMA "ZeRirAro";
CREATE TABLE "Metadata"."PartInstances" (instanceid int4, parentid int4, partid int4,
  subleafmin int4, subleafmax int4, depth int4, statusbitfield int4, linkid int4,
  instanceclassid int4, instancemdid int4, geometryinstanceid int4);
CREATE TABLE "Metadata"."PartInstancesLeaves" (hdtrlcount int4 DEFAULT 0) INHERITS ("Metadata"."PartInstances");
CREATE TABLE "Metadata"."PartInstancesNodes" () INHERITS ("Metadata"."PartInstances");
INSERT INTO "Metadata"."PartInstancesNodes" VALUES
  (100, 0, 10, 1, 6, 0, 1, 0, 7, 0, 0),
  (101, 100, 13, 1, 3, 1, 1, 31, 8, 0, 0),
  (102, 100, 14, 4, 6, 1, 257, 32, 8, 0, 0);
INSERT INTO "Metadata"."PartInstancesLeaves"
  SELECT i, CASE WHEN i <= 3 THEN 101 ELSE 102 END, CASE WHEN i <= 3 THEN 11 ELSE 12 END, i, i, 2, 1, 20 + i,
         CASE WHEN i <= 3 THEN 5 ELSE 6 END, 40 + i, 10 + i
    FROM generate_series(1, 6) i;
CREATE TABLE "ZeRirAro"."Geometries" (geom_id int4, aabb bytea, obb bytea);
CREATE TABLE "Metadata"."PartsChildsXform" (partid int4, linkid int4, xform bytea);
INSERT INTO "Metadata"."PartsChildsXform" VALUES (10, 31, '\x0131'), (10, 32, '\x0132'), (13, 21, '\x0221'),
  (14, 24, '\x0224');
CREATE TABLE "Metadata"."AnnotationDoc2Part" (annotationdocid int4, partid int4);
CREATE TABLE "Metadata"."AnnotationViewTypes" (typeid int4, typename text);
CREATE TABLE "Metadata"."AnnotationViews" (annotationviewid int4, annotationdocid int4, viewname text, typeid int4,
  annotationcount int4, uncompressedsize int4, viewdata bytea, usedrasters int4[]);
INSERT INTO "Metadata"."AnnotationDoc2Part" VALUES (7, 14), (8, 14), (9, 11);
INSERT INTO "Metadata"."AnnotationViewTypes" VALUES (1, '3D'), (2, '2D');
INSERT INTO "Metadata"."AnnotationViews" VALUES (81, 8, 'Top', 1, 2, 10, NULL, '{5}'),
  (72, 7, 'Side', NULL, 1, 10, NULL, '{}'), (71, 7, 'Front', 2, 3, 10, '\x00', '{5,12}'),
  (91, 9, 'Hidden', 1, 1, 10, NULL, '{}');
CREATE TABLE "Metadata"."JsonAttachedDocuments" (docid int4, docname text, ts int8, doctypeid int2);
CREATE TABLE "Metadata"."PartInstances2AttachedDocuments" (instanceid int4, attacheddocid int4);
INSERT INTO "Metadata"."JsonAttachedDocuments" VALUES (1, 'ad1', 0, 2), (2, 'ad2', 0, 2), (3, 'ad3', 0, 2),
  (4, 'adgone', 0, 2), (5, '', 0, 2);
INSERT INTO "Metadata"."PartInstances2AttachedDocuments" VALUES (101, 2), (101, 1), (1, 4), (1, 3), (1, 5), (102, 1);
CREATE TABLE "Metadata"."JsonExistingMetadataDocuments" (doctypeid int4, docid int8, docname text,
  subleavesmixedrange int4[]);
CREATE TABLE "Metadata"."JsonUnknownMetadataDocuments" (doctypeid int4, docid int8, docname text);
INSERT INTO "Metadata"."JsonExistingMetadataDocuments" VALUES
  (3, 10, 'part10', ARRAY[6, x'80000001'::int4, 6]), (3, 11, 'part11', ARRAY[3, x'80000001'::int4, 3]),
  (3, 12, 'part12', ARRAY[3, x'80000004'::int4, 6]), (3, 13, 'part13', ARRAY[3, x'80000001'::int4, 3]),
  (4, 21, 'link21', ARRAY[1, 1]), (4, 22, 'link22', ARRAY[1, 2]), (4, 25, 'link25', ARRAY[1, 5]),
  (4, 31, 'link31', ARRAY[3, x'80000001'::int4, 3]),
  (6, 41, 'inst41', ARRAY[1, 1]), (6, 45, 'inst45', ARRAY[1, 5]);
CREATE TABLE "Metadata"."ConfiguredLinkIdHierarchyGroups" (linkrangearray int4[], instanceleafmixarray int4[]);
INSERT INTO "Metadata"."ConfiguredLinkIdHierarchyGroups" VALUES
  (ARRAY[21, 21], ARRAY[1, 1]), (ARRAY[22, 23], ARRAY[2, 2, 3]), (ARRAY[24, 26], ARRAY[3, x'80000004'::int4, 6]);
CREATE TABLE "ZeRirAro"."BuildProperties" (id int4 PRIMARY KEY, jsondata json);
INSERT INTO "ZeRirAro"."BuildProperties" VALUES (1, '{"projectid": "p1"}');
CREATE FUNCTION pg_temp.le(v float4) RETURNS bytea LANGUAGE sql IMMUTABLE
RETURN substring(float4send(v) FROM 4 FOR 1) || substring(float4send(v) FROM 3 FOR 1)
    || substring(float4send(v) FROM 2 FOR 1) || substring(float4send(v) FROM 1 FOR 1);
INSERT INTO "ZeRirAro"."Geometries"
  SELECT 10 + i, pg_temp.le(i) || pg_temp.le(0) || pg_temp.le(0) || pg_temp.le(i + 0.5) || pg_temp.le(1) || pg_temp.le(1),
         decode(repeat('00', 12), 'hex') || pg_temp.le(1) || pg_temp.le(0) || pg_temp.le(0) || pg_temp.le(0)
         || pg_temp.le(1) || pg_temp.le(0) || pg_temp.le(0) || pg_temp.le(0) || pg_temp.le(1)
         || pg_temp.le(i) || pg_temp.le(0) || pg_temp.le(0)
    FROM generate_series(1, 6) i;
)SQL";
}

// The canned answers of the search tables, in a database of their own that
// the foreign server of the build points at. Query "q1" finds, in this
// order, instance 45, a document the build does not know, part 11 and link
// 22; "q1" with the extra parameter "size=1" finds part 11 alone; "conf1"
// finds links 21 and 22. The attached documents ad1 to ad3 answer without
// their data only to a read that excludes it.
inline const char* SessionSearchHits() {
  return R"SQL(
CREATE SCHEMA "Metadata";
CREATE TABLE "Metadata".elasticsearchscroll (docname text, doccontent bytea, score real, doctype text, highlights bytea, param text[]);
CREATE TABLE "Metadata".elasticsearch (LIKE "Metadata".elasticsearchscroll);
INSERT INTO "Metadata".elasticsearchscroll VALUES
  ('inst45', '\x45', 3, 'instancemetadata', '\x01', ARRAY['query=q1', 'compressionlevel=-2']),
  ('ghost', '\x00', 2.5, 'partmetadata', NULL, ARRAY['query=q1', 'compressionlevel=-2']),
  ('part11', '\x11', 2, 'partmetadata', '\x02', ARRAY['query=q1', 'compressionlevel=-2']),
  ('link22', '\x22', 1, 'linkmetadata', NULL, ARRAY['query=q1', 'compressionlevel=-2']),
  ('part11', '\x11', 2, 'partmetadata', NULL, ARRAY['query=q1', 'compressionlevel=-2', 'size=1']),
  ('link21', NULL, 1, 'linkmetadata', NULL, ARRAY['query=conf1', 'compressionlevel=-2']),
  ('link22', NULL, 1, 'linkmetadata', NULL, ARRAY['query=conf1', 'compressionlevel=-2']);
INSERT INTO "Metadata".elasticsearch
  SELECT d, decode(md5(d), 'hex'), 1, t, NULL, ARRAY['compressionlevel=-2'] FROM (VALUES
    ('part10', 'partmetadata'), ('part11', 'partmetadata'), ('part12', 'partmetadata'), ('part13', 'partmetadata'),
    ('link21', 'linkmetadata'), ('link31', 'linkmetadata'), ('inst41', 'instancemetadata')) AS v(d, t);
INSERT INTO "Metadata".elasticsearch
  SELECT d, convert_to('{"id":"' || d || '"}', 'UTF8'), 1, 'attacheddocument', NULL,
         ARRAY['compressionlevel=-2', 'sourceexcludefilter=datab64']
    FROM unnest(ARRAY['ad1', 'ad2', 'ad3']) AS d;
INSERT INTO "Metadata".elasticsearch VALUES
  ('ad1', convert_to('{"datab64":"aGk=","id":"ad1"}', 'UTF8'), 1, 'attacheddocument', NULL, ARRAY['compressionlevel=-2']);
)SQL";
}

} // namespace qzbuildtest
