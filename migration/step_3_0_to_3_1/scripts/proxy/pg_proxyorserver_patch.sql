-- A proxy administration database of any kind from schema 6.0 to 7.0: only
-- the tables it has change. Source lists, replication links and daemon
-- information are discarded; the services rebuild them. Run as one text.
DROP TRIGGER IF EXISTS "Sources" ON "ProxyAdministration"."Sources" CASCADE;

DO $$
BEGIN
  IF EXISTS (SELECT 1 FROM information_schema.tables WHERE table_schema = 'ProxyAdministration' AND table_name = 'Sources') THEN
    DROP TABLE "ProxyAdministration"."Sources" CASCADE;
    CREATE TABLE "ProxyAdministration"."Sources" (
      proxysourceid BIGSERIAL NOT NULL PRIMARY KEY,
      proxysource TEXT NOT NULL,
      validuntil timestamptz NOT NULL,
      signature BYTEA NOT NULL);
    CREATE TRIGGER "Sources" AFTER INSERT OR DELETE OR UPDATE OF proxysource ON "ProxyAdministration"."Sources"
      FOR EACH ROW EXECUTE PROCEDURE "ProxyAdministration".triggerProcedure('U_Src');
  END IF;

  IF EXISTS (SELECT 1 FROM information_schema.tables WHERE table_schema = 'ProxyAdministration' AND table_name = 'ReplicationLink') THEN
    DROP TABLE "ProxyAdministration"."ReplicationLink" CASCADE;
    CREATE TABLE "ProxyAdministration"."ReplicationLink" (
      replicationid TEXT NOT NULL CHECK (length(replicationid) > 0) PRIMARY KEY,
      projectid TEXT NOT NULL CHECK (length(projectid) > 0),
      urlciphered BYTEA NOT NULL CHECK (length(urlciphered) > 0),
      sourcedescriptors TEXT[] NOT NULL,
      projectandserverdescriptor TEXT NOT NULL CHECK (length(projectandserverdescriptor) > 0),
      replicationerror TEXT NOT NULL DEFAULT '',
      replicationtype TEXT NOT NULL CHECK (replicationtype IN ('metadata', 'asset')),
      UNIQUE (projectandserverdescriptor, replicationtype));
  END IF;

  -- The table is expected to be empty: the zipped comment is not carried.
  ALTER TABLE "ProxyAdministration"."Builds" ADD COLUMN buildproperties json NOT NULL DEFAULT '{}';
  ALTER TABLE "ProxyAdministration"."Builds" DROP COLUMN builddbcommentzip;

  IF EXISTS (SELECT 1 FROM information_schema.tables WHERE table_schema = 'ProxyAdministration' AND table_name = 'BuildsCredentials') THEN
    DROP TABLE "ProxyAdministration"."BuildsCredentials" CASCADE;
    CREATE TABLE "ProxyAdministration"."BuildCredentials" (
      dbnameorbuildid TEXT REFERENCES "ProxyAdministration"."Builds" (dbnameorbuildid) ON DELETE CASCADE,
      exptime bigint NOT NULL DEFAULT 0,
      CONSTRAINT "dbname_unique" UNIQUE (dbnameorbuildid));
    CREATE INDEX "search_idx" ON "ProxyAdministration"."BuildCredentials" USING btree (dbnameorbuildid);
    DROP FUNCTION IF EXISTS "ProxyAdministration".add_credentials(text, bigint);
    CREATE FUNCTION "ProxyAdministration".add_credentials(pdbname text, pendtimeinms bigint) RETURNS void
    LANGUAGE plpgsql AS $f$
    BEGIN
      DELETE FROM "ProxyAdministration"."BuildCredentials" WHERE dbnameorbuildid = pdbname;
      INSERT INTO "ProxyAdministration"."BuildCredentials" (dbnameorbuildid, exptime) VALUES (pdbname, pendtimeinms);
    END $f$;
  END IF;

  IF EXISTS (SELECT 1 FROM information_schema.tables WHERE table_schema = 'ProxyAdministration' AND table_name = 'DaemonInfo') THEN
    DELETE FROM "ProxyAdministration"."DaemonInfo";
    ALTER TABLE "ProxyAdministration"."DaemonInfo" ADD COLUMN daemonruntimesecret TEXT NOT NULL;
    ALTER TABLE "ProxyAdministration"."DaemonInfo" ADD COLUMN softwareversion TEXT NOT NULL DEFAULT '';
    ALTER TABLE "ProxyAdministration"."DaemonInfo" ADD COLUMN hardwareinfo TEXT NOT NULL DEFAULT '';
    ALTER TABLE "ProxyAdministration"."DaemonInfo" DROP COLUMN daemonprocessuuid;
    ALTER TABLE "ProxyAdministration"."DaemonInfo" DROP COLUMN logerrorlevel;
  END IF;

  IF EXISTS (SELECT 1 FROM information_schema.tables WHERE table_schema = 'ProxyAdministration' AND table_name = 'DirectoryUrl') THEN
    ALTER TABLE "ProxyAdministration"."DirectoryUrl" ADD COLUMN directorysettings JSON NOT NULL DEFAULT '{}';
    ALTER TABLE "ProxyAdministration"."DirectoryUrl" ADD COLUMN clientmessage JSON DEFAULT NULL;
  END IF;

  IF EXISTS (SELECT 1 FROM information_schema.tables WHERE table_schema = 'GenerationAdministration' AND table_name = 'Projects') THEN
    ALTER TABLE "GenerationAdministration"."Projects" ADD COLUMN projectdiskfootprint BIGINT NOT NULL DEFAULT 0;
  END IF;

  -- The version table holds one row (without a rowid column up to 6.0).
  UPDATE "ProxyAdministration"."Version" SET major = 7, minor = 0;
END $$;
