DELETE FROM "ProxyAdministration"."Version";
INSERT INTO "ProxyAdministration"."Version" (major,minor) VALUES (6,0);

-- Installed packages are unavailable until the proxy service, at its next
-- start, removes them.
UPDATE "ProxyAdministration"."Builds" SET packstatus=0;

DROP FUNCTION IF EXISTS "ProxyAdministration".triggerSourceProcedure() CASCADE;
DROP FUNCTION IF EXISTS "ProxyAdministration".triggerProcedure() CASCADE;
CREATE FUNCTION "ProxyAdministration".triggerProcedure() RETURNS trigger AS $$
BEGIN
  PERFORM pg_notify('ProxyDbChangeChannel', TG_ARGV[0]);
  RETURN NULL;
END
$$ LANGUAGE plpgsql;

-- The project databases of every kind the proxy holds, in place of its
-- CouchDB list.
DROP TABLE IF EXISTS "ProxyAdministration"."ProjectDbsInfo";
CREATE TABLE "ProxyAdministration"."ProjectDbsInfo" (
  projectid TEXT NOT NULL CHECK (length(projectid) > 0),
  dbtype TEXT NOT NULL CHECK (dbtype IN ('assetdb', 'assetindex', 'metadatastore', 'metadataindex')),
  isdbavailable BOOLEAN NOT NULL DEFAULT FALSE,
  UNIQUE (projectid, dbtype));
-- A local (Verdance) proxy has neither the CouchDB list nor replication
-- links: what a table does not hold is not carried over.
DO $$
BEGIN
  IF EXISTS (SELECT 1 FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
             WHERE n.nspname = 'ProxyAdministration' AND c.relname = 'CouchDbs') THEN
    INSERT INTO "ProxyAdministration"."ProjectDbsInfo" (projectid, dbtype, isdbavailable)
      SELECT DISTINCT projectid, 'assetdb', true FROM "ProxyAdministration"."CouchDbs" WHERE isassetdb;
    INSERT INTO "ProxyAdministration"."ProjectDbsInfo" (projectid, dbtype, isdbavailable)
      SELECT DISTINCT projectid, 'assetindex', true FROM "ProxyAdministration"."CouchDbs"
        WHERE isassetdb AND isindexavailable;
    DROP TABLE "ProxyAdministration"."CouchDbs";
  END IF;
  IF EXISTS (SELECT 1 FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
             WHERE n.nspname = 'ProxyAdministration' AND c.relname = 'ReplicationLink') THEN
    -- Links that exist keep their kind: asset links were those of asset
    -- databases.
    IF NOT EXISTS (SELECT 1 FROM information_schema.columns
        WHERE table_schema = 'ProxyAdministration' AND table_name = 'ReplicationLink'
          AND column_name = 'replicationtype') THEN
      ALTER TABLE "ProxyAdministration"."ReplicationLink" ADD COLUMN replicationtype TEXT
        CHECK (replicationtype IN ('metadata', 'asset'));
      IF EXISTS (SELECT 1 FROM information_schema.columns
          WHERE table_schema = 'ProxyAdministration' AND table_name = 'ReplicationLink'
            AND column_name = 'isassetdb') THEN
        UPDATE "ProxyAdministration"."ReplicationLink"
          SET replicationtype = CASE WHEN isassetdb THEN 'asset' ELSE 'metadata' END;
      ELSE
        UPDATE "ProxyAdministration"."ReplicationLink" SET replicationtype = 'metadata';
      END IF;
      ALTER TABLE "ProxyAdministration"."ReplicationLink" ALTER COLUMN replicationtype SET NOT NULL;
    END IF;
    ALTER TABLE "ProxyAdministration"."ReplicationLink" DROP COLUMN IF EXISTS ispull;
    ALTER TABLE "ProxyAdministration"."ReplicationLink" DROP COLUMN IF EXISTS isassetdb;
    ALTER TABLE "ProxyAdministration"."ReplicationLink" DROP COLUMN IF EXISTS isdocavailable;
    ALTER TABLE "ProxyAdministration"."ReplicationLink" DROP COLUMN IF EXISTS couchdbname;
  END IF;
END
$$;

DROP FUNCTION IF EXISTS "ProxyAdministration".triggerProcedureDeleteBuild() CASCADE;
CREATE FUNCTION "ProxyAdministration".triggerProcedureDeleteBuild() RETURNS trigger AS $$
BEGIN
  PERFORM pg_notify('ProxyDbChangeChannel', 'D_Bui ' || OLD.projectid);
  RETURN OLD;
END
$$ LANGUAGE plpgsql;

DROP RULE IF EXISTS "Builds_delete" ON "ProxyAdministration"."Builds";
DROP RULE IF EXISTS "Builds_insert" ON "ProxyAdministration"."Builds";
DROP RULE IF EXISTS "Builds_update" ON "ProxyAdministration"."Builds";
CREATE TRIGGER "Builds_delete" BEFORE DELETE ON "ProxyAdministration"."Builds"
  FOR EACH ROW EXECUTE PROCEDURE "ProxyAdministration".triggerProcedureDeleteBuild();
CREATE TRIGGER "Builds_insert" AFTER INSERT ON "ProxyAdministration"."Builds"
  FOR EACH ROW EXECUTE PROCEDURE "ProxyAdministration".triggerProcedure('I_Bui');
CREATE TRIGGER "Builds_update" AFTER UPDATE ON "ProxyAdministration"."Builds"
  FOR EACH ROW EXECUTE PROCEDURE "ProxyAdministration".triggerProcedure('U_Bui');

DO $$
DECLARE
  vGenerator BOOLEAN;
  vStatic BOOLEAN;
  vVerdance BOOLEAN;
BEGIN
  SELECT "rIsGenerator", "rIsStatic", "rIsVerdance" INTO vGenerator, vStatic, vVerdance
    FROM "ProxyAdministration".getProxyRole();
  IF NOT vVerdance THEN
    IF NOT EXISTS (SELECT 1 FROM information_schema.columns
        WHERE table_schema = 'ProxyAdministration' AND table_name = 'Builds'
          AND column_name = 'haswebdata') THEN
      ALTER TABLE "ProxyAdministration"."Builds" ADD COLUMN haswebdata BOOLEAN NOT NULL DEFAULT FALSE;
    END IF;
    DROP TRIGGER IF EXISTS "Sources" ON "ProxyAdministration"."Sources";
    CREATE TRIGGER "Sources"
      AFTER INSERT OR DELETE OR UPDATE OF directoryid, url, pgport, couchport, httpport, pglogin,
            pgpwdciphered, projectid
      ON "ProxyAdministration"."Sources"
      FOR EACH ROW EXECUTE PROCEDURE "ProxyAdministration".triggerProcedure('U_Src');
  END IF;
  IF vGenerator THEN
    ALTER TABLE "GenerationAdministration"."Projects" DROP COLUMN IF EXISTS buildpolicy;
    DROP TRIGGER IF EXISTS "Status" ON "GenerationAdministration"."Projects";
    CREATE TRIGGER "Status"
      AFTER INSERT OR DELETE OR UPDATE OF projectstatus
      ON "GenerationAdministration"."Projects"
      FOR EACH ROW EXECUTE PROCEDURE "ProxyAdministration".triggerProcedure('U_Prj');
  END IF;
END
$$;
