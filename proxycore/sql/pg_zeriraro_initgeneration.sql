-- The streamed-geometry side of a generation database: what the generation
-- service mirrors of the source models (index and vertex counts, boxes,
-- materials, visibility groups, low-definition data), the geometric
-- instances it places, the generation's properties, and the functions that
-- turn them into the "ZeRirAro" schema of a build. Running it again empties
-- both schemas.
DROP SCHEMA IF EXISTS "ZeRirAroGeneration" CASCADE;
DROP SCHEMA IF EXISTS "ZeRirAro" CASCADE;
CREATE SCHEMA "ZeRirAroGeneration";
CREATE SCHEMA "ZeRirAro";

-- One row per source model the generation knows. A model is mirrored once
-- its conversion is committed: icount indices and vcount vertices remain,
-- icountrm were removed by the mirror's cleanup, obb is its oriented box
-- (15 float4: centre, three axes, half sizes), disk_space the bytes its
-- mirrored files take.
CREATE TABLE "ZeRirAroGeneration"."SourceModels" (
  source_model_id int4 PRIMARY KEY,
  mirrored boolean NOT NULL DEFAULT false,
  icount int4 NOT NULL DEFAULT 0,
  vcount int4 NOT NULL DEFAULT 0,
  icountrm int4 NOT NULL DEFAULT 0,
  mirroring_time int8 NOT NULL DEFAULT 0,
  obb bytea CONSTRAINT "SourceModels_obbcheck" CHECK (obb IS NULL OR length(obb) = 60),
  voxelcount int4 NOT NULL DEFAULT 0,
  connexitygroupcount int4 NOT NULL DEFAULT 0,
  subgeomcount int4 NOT NULL DEFAULT 0,
  previous_etag text NOT NULL DEFAULT '',
  highdef_version int4 NOT NULL DEFAULT 0,
  disk_space int8 NOT NULL DEFAULT 0,
  jsondata json NOT NULL DEFAULT '{}'
);

CREATE TABLE "ZeRirAroGeneration"."Materials" (
  material_id serial PRIMARY KEY,
  material_data bytea NOT NULL CONSTRAINT "Materials_data_unique" UNIQUE
);

-- The materials of a source model by their index in the model.
CREATE TABLE "ZeRirAroGeneration"."SourceModelsMaterials" (
  source_model_id int4 NOT NULL REFERENCES "ZeRirAroGeneration"."SourceModels" ON DELETE CASCADE,
  material_idx int4 NOT NULL CHECK (material_idx >= 0),
  material_id int4 NOT NULL REFERENCES "ZeRirAroGeneration"."Materials",
  PRIMARY KEY (source_model_id, material_idx)
);

-- The source models the project's current product structure uses; the
-- generation may not have met them yet.
CREATE TABLE "ZeRirAroGeneration"."SourceModelsNeeded" (
  source_model_id int4 PRIMARY KEY
);

-- Numbers the source models and materials of a build from 1.
CREATE SEQUENCE "ZeRirAroGeneration".build_id_seq;

CREATE TABLE "ZeRirAroGeneration"."SourceModelsVisiblers" (
  source_model_id int4 PRIMARY KEY REFERENCES "ZeRirAroGeneration"."SourceModels" ON DELETE CASCADE,
  voxelgroups bytea[] NOT NULL
);

CREATE TABLE "ZeRirAroGeneration"."SourceModelsDynamicLowDef" (
  source_model_id int4 PRIMARY KEY REFERENCES "ZeRirAroGeneration"."SourceModels" ON DELETE CASCADE,
  lowdefdata bytea NOT NULL
);

-- Name and value of each property a build of this generation carries.
CREATE TABLE "ZeRirAroGeneration"."GenerationProperties" (
  property_name text PRIMARY KEY CONSTRAINT "GenerationProperties_namelength" CHECK (length(property_name) > 0),
  property_value text NOT NULL
);

-- The geometric instances: a placement (xform) of a source model with its
-- axis-aligned box (6 float4: min, max) and its oriented box. geom_id_renumbered
-- is the instance's id in the next build, 0 for one that build leaves out
-- (see rebuildGeometriesTable).
CREATE TABLE "ZeRirAroGeneration"."Geometries" (
  geom_id int4 PRIMARY KEY,
  geom_id_renumbered int4 NOT NULL DEFAULT 0 CHECK (geom_id_renumbered >= 0),
  source_model_id int4 NOT NULL,
  xform bytea NOT NULL,
  aabb bytea NOT NULL CONSTRAINT "Geometries_aabbcheck" CHECK (length(aabb) = 24),
  obb bytea CONSTRAINT "Geometries_obbcheck" CHECK (obb IS NULL OR length(obb) = 60)
);
CREATE INDEX geometries_source_model_idx ON "ZeRirAroGeneration"."Geometries" (source_model_id);

-- A source model that a build can stream: needed, mirrored, with geometry
-- and an oriented box.
CREATE FUNCTION "ZeRirAroGeneration".isBuildable(pmodel "ZeRirAroGeneration"."SourceModels")
RETURNS boolean LANGUAGE sql STABLE AS $$
  SELECT pmodel.mirrored AND pmodel.icount > 0 AND pmodel.obb IS NOT NULL
     AND EXISTS (SELECT 1 FROM "ZeRirAroGeneration"."SourceModelsNeeded" n
                  WHERE n.source_model_id = pmodel.source_model_id)
$$;

-- Commits the mirror pass: every needed source model whose conversion has
-- landed (its oriented box is written) counts as mirrored from now on.
-- Answers how many models became mirrored.
CREATE FUNCTION "ZeRirAroGeneration".commit_mirror() RETURNS int4 LANGUAGE plpgsql AS $$
DECLARE
  committed int4;
BEGIN
  UPDATE "ZeRirAroGeneration"."SourceModels" s SET mirrored = true
   WHERE NOT s.mirrored AND s.obb IS NOT NULL
     AND EXISTS (SELECT 1 FROM "ZeRirAroGeneration"."SourceModelsNeeded" n
                  WHERE n.source_model_id = s.source_model_id);
  GET DIAGNOSTICS committed = ROW_COUNT;
  RETURN committed;
END $$;

-- Ends a mirror pass: the source models no longer needed go with their
-- materials' links, visiblers, low-definition data and geometric instances,
-- then the materials that no model uses any more.
CREATE FUNCTION "ZeRirAroGeneration".end_mirror() RETURNS boolean LANGUAGE plpgsql AS $$
BEGIN
  DELETE FROM "ZeRirAroGeneration"."Geometries" g
   WHERE NOT EXISTS (SELECT 1 FROM "ZeRirAroGeneration"."SourceModelsNeeded" n
                      WHERE n.source_model_id = g.source_model_id);
  DELETE FROM "ZeRirAroGeneration"."SourceModels" s
   WHERE NOT EXISTS (SELECT 1 FROM "ZeRirAroGeneration"."SourceModelsNeeded" n
                      WHERE n.source_model_id = s.source_model_id);
  DELETE FROM "ZeRirAroGeneration"."Materials" m
   WHERE NOT EXISTS (SELECT 1 FROM "ZeRirAroGeneration"."SourceModelsMaterials" sm
                      WHERE sm.material_id = m.material_id);
  RETURN true;
END $$;

-- Numbers, from 1 in geom_id order, the geometric instances of the source
-- models a build can stream; the others get 0. Answers the highest number.
CREATE FUNCTION "ZeRirAroGeneration".rebuildGeometriesTable() RETURNS int4 LANGUAGE plpgsql AS $$
DECLARE
  highest int4;
BEGIN
  -- One pass that rewrites only the rows whose number changes: a second
  -- call on the same generation writes nothing.
  WITH numbered AS (
    SELECT g.geom_id, row_number() OVER (ORDER BY g.geom_id) AS n
      FROM "ZeRirAroGeneration"."Geometries" g
      JOIN "ZeRirAroGeneration"."SourceModels" s ON s.source_model_id = g.source_model_id
     WHERE "ZeRirAroGeneration".isBuildable(s)),
  wanted AS (
    SELECT g.geom_id, coalesce(numbered.n, 0) AS n
      FROM "ZeRirAroGeneration"."Geometries" g LEFT JOIN numbered USING (geom_id))
  UPDATE "ZeRirAroGeneration"."Geometries" g SET geom_id_renumbered = wanted.n
    FROM wanted WHERE wanted.geom_id = g.geom_id AND g.geom_id_renumbered <> wanted.n;
  SELECT coalesce(max(geom_id_renumbered), 0) INTO highest FROM "ZeRirAroGeneration"."Geometries";
  RETURN highest;
END $$;

-- Makes the "ZeRirAro" schema of the build `buildid` (a braced lower-case
-- UUID, which names the build's database): its properties (the
-- generation's, then the custom ones of the JSON object
-- `customproperties`, then the build id and the UTC generation date, which
-- nothing overrides), the source models it streams and their materials,
-- numbered from 1, and its geometric instances. A build without geometric
-- instance, or with an id that 24 bits cannot hold, is refused; a refusal
-- leaves the previous build's schema as it was.
CREATE FUNCTION "ZeRirAroGeneration".createBuild(buildid text, customproperties json)
RETURNS boolean LANGUAGE plpgsql AS $$
DECLARE
  geometries int8;
  highest int8;
BEGIN
  IF buildid IS NULL
     OR buildid !~ '^\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\}$' THEN
    RAISE EXCEPTION 'Invalid build id';
  END IF;
  IF customproperties IS NOT NULL AND json_typeof(customproperties) NOT IN ('object', 'null') THEN
    RAISE EXCEPTION 'Custom properties must be a JSON object';
  END IF;

  DROP SCHEMA IF EXISTS "ZeRirAro" CASCADE;
  CREATE SCHEMA "ZeRirAro";

  CREATE TABLE "ZeRirAro"."BuildProperties" (
    id int4 NOT NULL DEFAULT 1 PRIMARY KEY CHECK (id = 1),
    jsondata json NOT NULL
  );
  INSERT INTO "ZeRirAro"."BuildProperties" (id, jsondata)
  SELECT 1, ((SELECT coalesce(jsonb_object_agg(property_name, property_value), '{}'::jsonb)
                FROM "ZeRirAroGeneration"."GenerationProperties")
             || CASE WHEN json_typeof(customproperties) = 'object' THEN customproperties::jsonb
                     ELSE '{}'::jsonb END
             || jsonb_build_object('buildid', buildid, 'generationdate',
                  to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS') || '+00:00'))::json;

  ALTER SEQUENCE "ZeRirAroGeneration".build_id_seq RESTART WITH 1;
  CREATE TABLE "ZeRirAro"."SourceModels" AS
  SELECT nextval('"ZeRirAroGeneration".build_id_seq')::int4 AS source_model_build_id, m.*
    FROM (SELECT s.source_model_id, s.icount, s.vcount, s.highdef_version, s.jsondata
            FROM "ZeRirAroGeneration"."SourceModels" s
           WHERE "ZeRirAroGeneration".isBuildable(s)
           ORDER BY s.source_model_id) m;
  ALTER TABLE "ZeRirAro"."SourceModels"
    ADD CONSTRAINT "SourceModels_pkey" PRIMARY KEY (source_model_build_id),
    ADD CONSTRAINT "SourceModels_source_model_id_unique" UNIQUE (source_model_id);

  ALTER SEQUENCE "ZeRirAroGeneration".build_id_seq RESTART WITH 1;
  CREATE TABLE "ZeRirAro"."Materials" AS
  SELECT nextval('"ZeRirAroGeneration".build_id_seq')::int4 AS material_build_id, u.material_data
    FROM (SELECT DISTINCT m.material_id, m.material_data
            FROM "ZeRirAroGeneration"."Materials" m
            JOIN "ZeRirAroGeneration"."SourceModelsMaterials" sm ON sm.material_id = m.material_id
            JOIN "ZeRirAro"."SourceModels" s ON s.source_model_id = sm.source_model_id
           ORDER BY m.material_id) u;
  ALTER TABLE "ZeRirAro"."Materials"
    ADD CONSTRAINT "Materials_pkey" PRIMARY KEY (material_build_id),
    ADD CONSTRAINT "Materials_data_unique" UNIQUE (material_data);

  CREATE TABLE "ZeRirAro"."SourceModelsMaterials" AS
  SELECT s.source_model_build_id,
         coalesce(array_agg(b.material_build_id ORDER BY sm.material_idx)
                    FILTER (WHERE b.material_build_id IS NOT NULL), '{}')::int4[] AS materials
    FROM "ZeRirAro"."SourceModels" s
    LEFT JOIN "ZeRirAroGeneration"."SourceModelsMaterials" sm ON sm.source_model_id = s.source_model_id
    LEFT JOIN "ZeRirAroGeneration"."Materials" m ON m.material_id = sm.material_id
    LEFT JOIN "ZeRirAro"."Materials" b ON b.material_data = m.material_data
   GROUP BY s.source_model_build_id;
  ALTER TABLE "ZeRirAro"."SourceModelsMaterials"
    ADD CONSTRAINT "SourceModelsMaterials_pkey" PRIMARY KEY (source_model_build_id);

  CREATE TABLE "ZeRirAro"."Geometries" AS
  SELECT g.geom_id_renumbered AS geom_id, g.xform, g.aabb, g.obb, g.source_model_id
    FROM "ZeRirAroGeneration"."Geometries" g
    JOIN "ZeRirAro"."SourceModels" s ON s.source_model_id = g.source_model_id
   WHERE g.geom_id_renumbered > 0
   ORDER BY g.geom_id_renumbered;
  SELECT count(*), max(geom_id) INTO geometries, highest FROM "ZeRirAro"."Geometries";
  IF geometries = 0 THEN
    RAISE EXCEPTION 'Geometries table is empty';
  END IF;
  IF highest > 16777215 THEN
    RAISE EXCEPTION 'Geometries table contains too many entries more than (2^24-1)';
  END IF;
  ALTER TABLE "ZeRirAro"."Geometries"
    ADD CONSTRAINT "Geometries_pkey" PRIMARY KEY (geom_id),
    ADD CONSTRAINT "Geometries_aabbcheck" CHECK (length(aabb) = 24),
    ADD CONSTRAINT "Geometries_obbcheck" CHECK (length(obb) = 60 OR obb IS NULL);
  RETURN true;
END $$;
