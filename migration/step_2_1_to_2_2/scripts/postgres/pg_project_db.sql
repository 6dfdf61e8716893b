DELETE FROM "MetadataGeneration"."Version";
INSERT INTO "MetadataGeneration"."Version" (major,minor) VALUES (4,0);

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
  DROP TABLE IF EXISTS "Metadata"."ProjectDocuments" CASCADE;

  CREATE TABLE "Metadata"."ProjectDocuments" (
    docid text NOT NULL, ts int8 DEFAULT 0, CHECK (ts >= 0));
  CREATE TABLE "Metadata"."Parts" (
    partid integer NOT NULL, docid text NOT NULL, ts int8 DEFAULT 0, CHECK (ts >= 0));
  -- linkname: the id of the link's metadata document.
  CREATE TABLE "Metadata"."Links" (
    linkid integer NOT NULL, linkname text NOT NULL, ts int8 DEFAULT 0, CHECK (ts >= 0));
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
    attacheddocid integer NOT NULL, attacheddocname text NOT NULL, ts int8 DEFAULT 0,
    CHECK (ts >= 0));
  CREATE TABLE "Metadata"."PartInstances2AttachedDocuments" (
    instanceid integer NOT NULL, attacheddocid integer NOT NULL);
  RETURN TRUE;
END
$$ LANGUAGE plpgsql;
