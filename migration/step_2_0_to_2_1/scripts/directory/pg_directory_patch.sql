DELETE FROM "Directory"."Version";
INSERT INTO "Directory"."Version" (major,minor) VALUES (4,0);

-- One row per project known to a proxy build or a generation project, with
-- the first comment found ('n/a' when none has one).
DROP VIEW IF EXISTS "Directory"."Projects";
CREATE VIEW "Directory"."Projects" AS
  SELECT projectid,
         coalesce((array_remove(array_agg(coalesce(generation.projectcomment, build.projectcomment)),
                                NULL))[1], 'n/a') AS projectcomment
    FROM (SELECT projectid,
                 CASE WHEN builddbcommentlight = '' THEN NULL
                      ELSE builddbcommentlight::json->>'projectcomment' END AS projectcomment
            FROM "DirectoryPrivate"."ProxyBuilds") AS build
    FULL JOIN (SELECT projectid,
                      CASE WHEN properties = '' THEN NULL
                           ELSE properties::json->>'projectcomment' END AS projectcomment
                 FROM "DirectoryPrivate"."GenerationProjects") AS generation USING (projectid)
   GROUP BY projectid
   ORDER BY projectcomment;

-- The table may have been made by hand already.
DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM information_schema.tables WHERE table_schema = 'DirectoryLogs'
                 AND table_name = 'PerfMonitor') THEN
    CREATE TABLE "DirectoryLogs"."PerfMonitor" (
      statname text NOT NULL PRIMARY KEY,
      csvvalue text NOT NULL DEFAULT '');
  END IF;
END
$$;

-- The paths of the file, CouchDB and search servers no longer notify.
DROP TRIGGER IF EXISTS "Proxies" ON "DirectoryPrivate"."Proxies";
CREATE TRIGGER "Proxies"
  AFTER INSERT OR DELETE OR UPDATE OF url, portpg, portcouch, porthttp, portelasticsearch, login,
        passwordciphered, acceptusers
  ON "DirectoryPrivate"."Proxies"
  FOR EACH STATEMENT EXECUTE PROCEDURE "DirectoryPrivate".triggerProcedure('Prox');

GRANT USAGE ON SCHEMA "Directory", "DirectoryPrivate" TO directoryfrontendgroup;
GRANT ALL ON ALL TABLES IN SCHEMA "Directory", "DirectoryPrivate" TO directoryfrontendgroup;
GRANT ALL ON ALL SEQUENCES IN SCHEMA "Directory", "DirectoryPrivate" TO directoryfrontendgroup;
REVOKE ALL ON SCHEMA "DirectoryLogs" FROM public;
GRANT USAGE ON SCHEMA "DirectoryLogs" TO directoryfrontendgroup;
GRANT SELECT, INSERT ON ALL TABLES IN SCHEMA "DirectoryLogs" TO directoryfrontendgroup;
GRANT ALL ON ALL SEQUENCES IN SCHEMA "DirectoryLogs" TO directoryfrontendgroup;
