-- A synthetic build database: the tables and columns that the geometric
-- database cache, its client and the visiblers read, filled by
-- formulas so that a caller can tell every value from its id. Run by
-- tools/synthbuild/make_db through psql, and read by the LiveGenCore tests
-- and benchmarks, which put the same values in place of the variables:
--   synth_geometries           geometry rows asked for (ids 1 ..)
--   synth_models               source models (build ids 1 ..)
--   synth_materials            materials (build ids 1 ..)
--   synth_hole_every           every such geometry id is left out (0: none)
--   synth_id_base              added to every geometry id (2^24 and above
--                              for ids that no 32-bit float holds exactly)
--   synth_visiblers            true: source models get visibler groups
--   synth_visibler_hole_every  every such source model has none (0: none)
--
-- Geometry i: source model 1 + i % models, box (i, i, i)-(i+1, i+1, i+1),
-- transform translation (i, 0, 0) and zero matrix, oriented box centred on
-- the origin along the three unit axes with half sizes (d / 2, 0, 0) for
-- d = i % 200, so its diagonal squared is d * d. Source model b: id 5000 + b, icount
-- 3b, vcount b, version b % 3, materials [1 + b % K, 1 + (b + 1) % K] or none
-- when b % 4 = 0, one voxel group of 1 + b % 3 centres (b, c, 0). Material
-- m: 15 bytes of value m; 5 is missing and 6 is 2 bytes long (both read as
-- the default record). Integers are int4 throughout: the binary reader
-- gives 0 for int8.

SET client_min_messages = warning;
CREATE SCHEMA "ZeRirAro";
CREATE SCHEMA "ZeRirAroGeneration";
CREATE SCHEMA synthbuild_helpers;

-- Little-endian bytes of 32-bit numbers (the *send functions are big-endian).
CREATE FUNCTION synthbuild_helpers.le4(b bytea) RETURNS bytea AS $$
  SELECT substring(b from 4 for 1) || substring(b from 3 for 1) || substring(b from 2 for 1) ||
         substring(b from 1 for 1)
$$ LANGUAGE sql IMMUTABLE STRICT;
CREATE FUNCTION synthbuild_helpers.f4(x real) RETURNS bytea AS $$
  SELECT synthbuild_helpers.le4(float4send(x))
$$ LANGUAGE sql IMMUTABLE STRICT;
CREATE FUNCTION synthbuild_helpers.u4(x int4) RETURNS bytea AS $$
  SELECT synthbuild_helpers.le4(int4send(x))
$$ LANGUAGE sql IMMUTABLE STRICT;

CREATE TABLE "ZeRirAro"."BuildProperties" (id int4, jsondata json);
-- Columns in this order: tests insert whole rows by position. The
-- geometries and source models share source_model_id only, the column the
-- dump's NATURAL JOIN pairs them by.
CREATE TABLE "ZeRirAro"."SourceModels" (source_model_build_id int4, source_model_id int4, icount int4,
                                        vcount int4, highdef_version int4, jsondata json);
CREATE TABLE "ZeRirAro"."Geometries" (geom_id int4, xform bytea, aabb bytea, obb bytea, source_model_id int4);
CREATE TABLE "ZeRirAro"."Materials" (material_build_id int4, material_data bytea);
CREATE TABLE "ZeRirAro"."SourceModelsMaterials" (source_model_build_id int4, materials int4[]);
CREATE TABLE "ZeRirAroGeneration"."SourceModelsVisiblers" (source_model_id int4, voxelgroups bytea[]);

INSERT INTO "ZeRirAro"."BuildProperties" VALUES (1, '{"buildid": "b42"}');

INSERT INTO "ZeRirAro"."SourceModels"
  SELECT b, 5000 + b, 3 * b, b, b % 3, '{}' FROM generate_series(1, :synth_models) AS b;

INSERT INTO "ZeRirAro"."Geometries"
  SELECT :synth_id_base + i,
         synthbuild_helpers.f4(i) || decode(repeat('00', 44), 'hex'),
         synthbuild_helpers.f4(i) || synthbuild_helpers.f4(i) || synthbuild_helpers.f4(i) ||
           synthbuild_helpers.f4(i + 1) || synthbuild_helpers.f4(i + 1) || synthbuild_helpers.f4(i + 1),
         synthbuild_helpers.f4(0) || synthbuild_helpers.f4(0) || synthbuild_helpers.f4(0) ||
           synthbuild_helpers.f4(1) || synthbuild_helpers.f4(0) || synthbuild_helpers.f4(0) ||
           synthbuild_helpers.f4(0) || synthbuild_helpers.f4(1) || synthbuild_helpers.f4(0) ||
           synthbuild_helpers.f4(0) || synthbuild_helpers.f4(0) || synthbuild_helpers.f4(1) ||
           synthbuild_helpers.f4((i % 200) / 2.0) || synthbuild_helpers.f4(0) || synthbuild_helpers.f4(0),
         5000 + 1 + i % :synth_models
  FROM generate_series(1, :synth_geometries) AS i
  WHERE (i % NULLIF(:synth_hole_every, 0)) IS DISTINCT FROM 0;

INSERT INTO "ZeRirAro"."Materials"
  SELECT m, CASE WHEN m = 6 THEN '\x0102'::bytea ELSE decode(repeat(lpad(to_hex(m % 256), 2, '0'), 15), 'hex') END
  FROM generate_series(1, :synth_materials) AS m WHERE m <> 5;

INSERT INTO "ZeRirAro"."SourceModelsMaterials"
  SELECT b, CASE WHEN b % 4 = 0 THEN '{}'::int4[]
                 ELSE ARRAY[1 + b % :synth_materials, 1 + (b + 1) % :synth_materials] END
  FROM generate_series(1, :synth_models) AS b;

-- One voxel group per source model: version byte 1, centre count, three
-- unit axes, extents (0.5, 1, 1.5), then the centres.
INSERT INTO "ZeRirAroGeneration"."SourceModelsVisiblers"
  SELECT 5000 + b, ARRAY['\x01'::bytea || synthbuild_helpers.u4(1 + b % 3) ||
      synthbuild_helpers.f4(1) || synthbuild_helpers.f4(0) || synthbuild_helpers.f4(0) ||
      synthbuild_helpers.f4(0) || synthbuild_helpers.f4(1) || synthbuild_helpers.f4(0) ||
      synthbuild_helpers.f4(0) || synthbuild_helpers.f4(0) || synthbuild_helpers.f4(1) ||
      synthbuild_helpers.f4(0.5) || synthbuild_helpers.f4(1) || synthbuild_helpers.f4(1.5) ||
      (SELECT string_agg(synthbuild_helpers.f4(b) || synthbuild_helpers.f4(c) || synthbuild_helpers.f4(0), ''::bytea
                         ORDER BY c)
       FROM generate_series(0, b % 3) AS c)]
  FROM generate_series(1, :synth_models) AS b
  WHERE :synth_visiblers AND (b % NULLIF(:synth_visibler_hole_every, 0)) IS DISTINCT FROM 0;

DROP SCHEMA synthbuild_helpers CASCADE;
