DELETE FROM "ProxyAdministration"."Version";
INSERT INTO "ProxyAdministration"."Version" (major,minor) VALUES (5,0);

-- Installed packages are unavailable until the proxy service, at its next
-- start, removes them.
UPDATE "ProxyAdministration"."Builds" SET packstatus=0;

DO $$
DECLARE
  vGenerator BOOLEAN;
  vStatic BOOLEAN;
  vVerdance BOOLEAN;
  vRole int4;
BEGIN
  SELECT "rIsGenerator", "rIsStatic", "rIsVerdance" INTO vGenerator, vStatic, vVerdance
    FROM "ProxyAdministration".getProxyRole();
  vRole := CASE WHEN vVerdance THEN 10 WHEN vGenerator THEN 6 WHEN vStatic THEN 2 ELSE 1 END;
  IF NOT vVerdance AND NOT EXISTS (SELECT 1 FROM information_schema.columns
      WHERE table_schema = 'ProxyAdministration' AND table_name = 'DaemonInfo'
        AND column_name = 'logerrorlevel') THEN
    ALTER TABLE "ProxyAdministration"."DaemonInfo" ADD COLUMN logerrorlevel INTEGER NOT NULL DEFAULT 0;
  END IF;
  CREATE TABLE IF NOT EXISTS "ProxyAdministration"."ProxyType" (proxyrole int4 NOT NULL DEFAULT 0);
  DELETE FROM "ProxyAdministration"."ProxyType";
  INSERT INTO "ProxyAdministration"."ProxyType" (proxyrole) VALUES (vRole);
  IF NOT vVerdance THEN
    IF NOT EXISTS (SELECT 1 FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
                    WHERE n.nspname = 'ProxyAdministration' AND c.relname = 'Sources') THEN
      -- validuntil: the time until which the row is used; issourcevalid is
      -- kept by the proxy.
      CREATE TABLE "ProxyAdministration"."Sources" (
        directoryid TEXT NOT NULL,
        url TEXT NOT NULL,
        pgport int4 NOT NULL,
        pglogin TEXT NOT NULL,
        pgpwdciphered BYTEA NOT NULL,
        projectid TEXT NOT NULL,
        validuntil timestamp NOT NULL,
        couchport int4 NOT NULL DEFAULT 0,
        httpport int4 NOT NULL DEFAULT 0,
        elasticsearchport int4 NOT NULL DEFAULT 0,
        fileserverpath TEXT NOT NULL DEFAULT '/',
        couchserverpath TEXT NOT NULL DEFAULT '/',
        elasticsearchserverpath TEXT NOT NULL DEFAULT '/',
        isassetandprojectdb BOOLEAN NOT NULL DEFAULT FALSE,
        issourcevalid BOOLEAN NOT NULL DEFAULT FALSE);
      CREATE TRIGGER "Sources"
        AFTER INSERT OR DELETE OR UPDATE OF directoryid, url, pgport, couchport, httpport, pglogin,
              pgpwdciphered, projectid
        ON "ProxyAdministration"."Sources"
        FOR EACH ROW EXECUTE PROCEDURE "ProxyAdministration".triggerSourcesProcedure();
    ELSIF NOT EXISTS (SELECT 1 FROM information_schema.columns
        WHERE table_schema = 'ProxyAdministration' AND table_name = 'Sources'
          AND column_name = 'isassetandprojectdb') THEN
      ALTER TABLE "ProxyAdministration"."Sources"
        ADD COLUMN isassetandprojectdb BOOLEAN NOT NULL DEFAULT FALSE;
    END IF;
    -- urlciphered holds the remote address with its credentials, enciphered;
    -- replicationerror stays empty while the replication is live.
    CREATE TABLE IF NOT EXISTS "ProxyAdministration"."ReplicationLink" (
      replicationid TEXT NOT NULL PRIMARY KEY CHECK (replicationid <> ''),
      couchdbname TEXT NOT NULL CHECK (couchdbname <> ''),
      projectid TEXT NOT NULL CHECK (projectid <> ''),
      urlciphered BYTEA NOT NULL CHECK (length(urlciphered) > 0),
      sourcedescriptor TEXT NOT NULL CHECK (sourcedescriptor <> ''),
      replicationerror TEXT NOT NULL DEFAULT '',
      ispull BOOLEAN NOT NULL,
      isassetdb BOOLEAN NOT NULL,
      isdocavailable BOOLEAN NOT NULL DEFAULT FALSE,
      UNIQUE (sourcedescriptor, couchdbname, ispull));
  ELSE
    ALTER TABLE "ProxyAdministration"."BuildCredentials" DROP CONSTRAINT IF EXISTS "BuildCredentials_pkey";
  END IF;
END
$$;

DROP FUNCTION IF EXISTS "ProxyAdministration".getProxyRole();
CREATE FUNCTION "ProxyAdministration".getProxyRole()
RETURNS TABLE ("rIsGenerator" BOOLEAN, "rIsStatic" BOOLEAN, "rIsVerdance" BOOLEAN) AS $$
DECLARE
  vRole int4;
BEGIN
  SELECT proxyrole INTO vRole FROM "ProxyAdministration"."ProxyType" LIMIT 1;
  "rIsGenerator" := vRole = 6;
  "rIsStatic" := vRole IN (6, 2, 10);
  "rIsVerdance" := vRole = 10;
  IF vRole IS NULL OR vRole NOT IN (6, 1, 2, 10)
     OR ("rIsGenerator" AND NOT "rIsStatic")
     OR ("rIsVerdance" AND (NOT "rIsStatic" OR "rIsGenerator")) THEN
    RAISE EXCEPTION 'Role inconsitency';
  END IF;
  RETURN NEXT;
END
$$ LANGUAGE plpgsql;
