-- The "DocStore" schema of a document-store database. Running it again wipes
-- the store and recreates everything empty.
DROP SCHEMA IF EXISTS "DocStore" CASCADE;
CREATE SCHEMA "DocStore";

DROP FUNCTION IF EXISTS "DocStore".triggerProcedure() CASCADE;
CREATE FUNCTION "DocStore".triggerProcedure() RETURNS trigger AS $$
BEGIN
  PERFORM pg_notify('DocStore', TG_ARGV[0]);
  RETURN NULL;
END;
$$ LANGUAGE plpgsql;

CREATE TABLE "DocStore"."Documents" (
  seq BIGSERIAL,
  docname TEXT COLLATE "C" UNIQUE NOT NULL,
  ts INT8 NOT NULL,
  type INT2 NOT NULL,
  doccontent BYTEA
);
CREATE TRIGGER "Documents_trig" AFTER INSERT OR UPDATE ON "DocStore"."Documents"
  FOR EACH STATEMENT EXECUTE FUNCTION "DocStore".triggerProcedure('Doc');
CREATE INDEX "Documents_seq" ON "DocStore"."Documents" USING btree (seq);
CREATE INDEX "Documents_doctype_docname" ON "DocStore"."Documents" USING btree (type, docname);

CREATE VIEW "DocStore"."ConfDocuments" AS
  SELECT docname, ts FROM "DocStore"."Documents" WHERE type = 5;
CREATE VIEW "DocStore"."ProjectDocuments" AS
  SELECT docname, ts FROM "DocStore"."Documents" WHERE type = 1;

CREATE TABLE "DocStore"."CleanupFence" (
  id int4 UNIQUE CHECK (id = 1),
  startts TIMESTAMP WITHOUT TIME ZONE NOT NULL,
  endts TIMESTAMP WITHOUT TIME ZONE NOT NULL
);
INSERT INTO "DocStore"."CleanupFence" (id, startts, endts) VALUES (1, now(), now());
CREATE TRIGGER "CleanupFence_trig" AFTER INSERT OR UPDATE ON "DocStore"."CleanupFence"
  FOR EACH STATEMENT EXECUTE FUNCTION "DocStore".triggerProcedure('Cleanup');

CREATE TABLE "DocStore"."PgRiver" (
  riverdescription TEXT UNIQUE NOT NULL,
  lastsyncseq INT8 NOT NULL
);
CREATE INDEX "PgRiver_riverdescription" ON "DocStore"."PgRiver" USING btree (riverdescription);

REVOKE ALL ON SCHEMA "DocStore" FROM public;
GRANT USAGE ON SCHEMA "DocStore" TO directoryusers;
GRANT SELECT ON "DocStore"."Documents" TO directoryusers;

-- The database's own login-less role. Its name comes from the database name,
-- so it only ever enters the statements as a quoted identifier.
DO $$
DECLARE
  role_name text := 'build_usr_' || current_database();
BEGIN
  BEGIN
    EXECUTE format('REVOKE ALL ON DATABASE %I FROM %I', current_database(), role_name);
  EXCEPTION WHEN undefined_object THEN
    NULL;
  END;
  EXECUTE format('DROP ROLE IF EXISTS %I', role_name);
  EXECUTE format('CREATE ROLE %I NOSUPERUSER INHERIT NOCREATEDB NOCREATEROLE NOREPLICATION', role_name);
  EXECUTE format('GRANT CONNECT, TEMPORARY ON DATABASE %I TO %I', current_database(), role_name);
END
$$;
