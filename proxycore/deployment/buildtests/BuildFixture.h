#pragma once

#include <string>

namespace qzbuildtest {

// The tables a build's secondary indexes and statistics read, a few rows
// each; `extra` is appended (a broken variant of the build).
inline std::string BuildSchema(const std::string& extra) {
  return R"SQL(
CREATE SCHEMA "Metadata";
CREATE SCHEMA "ZeRirAro";
CREATE TABLE "Metadata"."PartInstancesLeaves" (instanceid int4, parentid int4, partid int4,
  subleafmin int4, subleafmax int4, depth int4, statusbitfield int4, linkid int4,
  instanceclassid int4, instancemdid int4, geometryinstanceid int4);
CREATE TABLE "Metadata"."PartInstancesNodes" (LIKE "Metadata"."PartInstancesLeaves");
INSERT INTO "Metadata"."PartInstancesLeaves" SELECT i, i / 10, i % 7, i, i, 3, i % 4, i, i % 3, i, i
  FROM generate_series(0, 200) i;
INSERT INTO "Metadata"."PartInstancesNodes" SELECT i, i / 10, i % 7, i, i + 5, 2, 1, i, 1, i, 0
  FROM generate_series(0, 20) i;
CREATE TABLE "ZeRirAro"."Geometries" (geom_id int4, aabb bytea, obb bytea);
INSERT INTO "ZeRirAro"."Geometries" SELECT i, decode(repeat(lpad(to_hex(i), 2, '0'), 24), 'hex'),
  decode(repeat('00', 12) || repeat('0000803f', 12), 'hex') FROM generate_series(1, 50) i;
CREATE TABLE "Metadata"."PartsChildsXform" (partid int4, linkid int4, xform bytea);
CREATE TABLE "Metadata"."AnnotationDoc2Part" (partid int4, annotationdocid int4);
CREATE TABLE "Metadata"."AnnotationViews" (annotationdocid int4, viewid int4);
CREATE TABLE "Metadata"."AnnotationViewTypes" (typeid int4);
CREATE TABLE "Metadata"."JsonExistingMetadataDocuments" (doctypeid int4, docid int8, docname text);
CREATE TABLE "Metadata"."JsonUnknownMetadataDocuments" (doctypeid int4, docid int8, docname text);
INSERT INTO "Metadata"."JsonExistingMetadataDocuments" VALUES (3, 1, 'part </script> one'), (6, 2, 'inst');
CREATE TABLE "ZeRirAro"."BuildProperties" (id int4 PRIMARY KEY, jsondata json);
INSERT INTO "ZeRirAro"."BuildProperties" VALUES (1, '{"projectid": "p1", "note": "</script><b>"}');
)SQL" + extra;
}

} // namespace qzbuildtest
